# Lab 3 - Carol


def calc_sum(numbers):
    result = 0
    for number in numbers:
        result += number
    return result


def mean(numbers):
    if not numbers:
        raise ValueError("empty list")
    return calc_sum(numbers) / len(numbers)


def digit_sum(n):
    return sum(int(c) for c in str(n))


def top_three(numbers):
    return sorted(numbers, reverse=True)[:3]


if __name__ == "__main__":
    values = [int(x) for x in input().split()]
    print("sum:", calc_sum(values))
    print("mean:", mean(values))
