# Lab 3 - Heidi


def calcSum(numbers):
    total = 0
    for number in numbers:
        total += number
    return total


def mean(numbers):
    if len(numbers) == 0:
        raise ValueError("mean() of an empty list")
    return calcSum(numbers) / len(numbers)


def digit_sum(n):
    n = abs(n)
    total = 0
    while n:
        n, digit = divmod(n, 10)
        total += digit
    return total


def top_three(numbers):
    return sorted(numbers, reverse=True)[0:3]


if __name__ == "__main__":
    values = [int(x) for x in input().split()]
    print("sum:", calcSum(values))
    print("mean:", mean(values))
