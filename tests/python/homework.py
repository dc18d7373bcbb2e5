"""The specifications of a small homework graded in several layouts and
forms: area(w, h) in hw1.py, and extra.py run as a program that prints its
input line twice."""

AREA_SPEC = """\
[meta]
name = "area"
file = "hw1.py"
language = "python"
function = "area"

[[cases]]
name = "unit"
args = [1, 2]
expect = 2

[[cases]]
name = "square"
args = [3, 3]
expect = 9
"""

ECHO_SPEC = """\
[meta]
name = "echo"
file = "extra.py"
language = "python"

[[cases]]
name = "twice"
stdin = "ab\\n"
expected_stdout = "abab\\n"
"""
