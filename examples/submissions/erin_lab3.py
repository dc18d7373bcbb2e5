# Lab 3 - Erin


def calc_sum(numbers):
    total = 0
    for number in numbers:
        total += number
    return total


def mean(numbers)
    if not numbers:
        raise ValueError("empty")
    return calc_sum(numbers) / len(numbers)


def digit_sum(n):
    return sum(int(c) for c in str(abs(n)))


def top_three(numbers):
    return sorted(numbers, reverse=True)[:3]


if __name__ == "__main__":
    values = [int(x) for x in input().split()]
    print("sum:", calc_sum(values))
    print("mean:", mean(values))
