"""Lab 3 model solution: the teacher's reference for the generated cases."""


def calc_sum(numbers):
    """Return the total of a list of numbers."""
    total = 0
    for number in numbers:
        total += number
    return total


def mean(numbers):
    """Return the arithmetic mean; an empty list has none."""
    if not numbers:
        raise ValueError("mean of an empty list")
    return calc_sum(numbers) / len(numbers)


def digit_sum(n):
    """Return the sum of the decimal digits of an integer (sign ignored)."""
    n = abs(n)
    total = 0
    while n > 0:
        total += n % 10
        n //= 10
    return total


def top_three(numbers):
    """Return the three largest numbers, largest first."""
    return sorted(numbers, reverse=True)[:3]


def main():
    numbers = [int(word) for word in input().split()]
    print("sum:", calc_sum(numbers))
    print("mean:", mean(numbers))


if __name__ == "__main__":
    main()
