# Lab 3 - Bob
# TODO: ask about floats


def calc_sum(numbers):
    total = 0
    for x in numbers:
        total = total + x
    return total


def mean(numbers):
    return calc_sum(numbers) // len(numbers)


def digit_sum(n):
    n = abs(n)
    s = 0
    while n > 0:
        s += n % 10
        n = n // 10
    return s


def top_three(numbers):
    return sorted(numbers)[-3:]


if __name__ == "__main__":
    values = [int(x) for x in input().split()]
    print("sum:", calc_sum(values))
    print("mean:", mean(values))
