# Lab 3 - Alice


def calc_sum(numbers):
    return sum(numbers)


def mean(numbers):
    if len(numbers) == 0:
        raise ValueError("cannot take the mean of an empty list")
    return sum(numbers) / len(numbers)


def digit_sum(n):
    return sum(int(digit) for digit in str(abs(n)))


def top_three(numbers):
    ordered = sorted(numbers)
    ordered.reverse()
    return ordered[:3]


if __name__ == "__main__":
    values = [int(x) for x in input().split()]
    print("sum:", calc_sum(values))
    print("mean:", mean(values))
