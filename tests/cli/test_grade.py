"""`tallyforge grade` end to end: the table, every output file, --student,
progress lines and hostile student output."""

import csv
import io
import json
import re

from classroom import Classroom, Page

ADD_SPEC = """
    [meta]
    name = "add"
    file = "hw.py"
    language = "python"
    function = "add"
    points = 6

    [[cases]]
    name = "small"
    args = [1, 2]
    expect = 3

    [[cases]]
    name = "negative"
    args = [-1, -1]
    expect = -2
    points = 4

    [[cases]]
    name = "secret big"
    args = [1000000, 1]
    expect = 1000001
    hidden = true
"""

ECHO_SPEC = """
    [meta]
    name = "echo"
    file = "hw.py"
    language = "python"

    [[cases]]
    name = "echo a line"
    stdin = "hi there\\n"
    expected_stdout = "hi there\\n"
"""

DESCRIBE_SPEC = """
    [meta]
    name = "describe"
    file = "hw.py"
    language = "python"
    function = "describe"

    [[cases]]
    name = "flag"
    args = ["yes"]
    expect = true
"""

ALICE = """
    def add(a, b):
        return a + b
    def describe(x):
        return x == "yes"
    if __name__ == "__main__":
        print(input())
"""

BOB = """
    def add(a, b):
        return abs(a) + abs(b)
    def describe(x):
        return "True"
    if __name__ == "__main__":
        print(input() + " ")
"""

# Output meant to break pages and terminals: markup in an exception, in
# printed output and in the student id (the file name).
MALLORY_ID = "<img src=x onerror=alert(1)>"
MALLORY = """
    def add(a, b):
        raise ValueError("</pre><script>alert(2)</script>")
    def describe(x):
        return "\\x1b[31m<b>red</b>"
    if __name__ == "__main__":
        print("<script>alert(3)</script>\\x1b[2J")
"""


class GradeClass(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_add.toml", ADD_SPEC)
        self.spec("02_echo.toml", ECHO_SPEC)
        self.spec("03_describe.toml", DESCRIBE_SPEC)
        self.student("alice_hw.py", ALICE)
        self.student("bob_hw.py", BOB)
        self.student(MALLORY_ID + "_hw.py", MALLORY)
        self.out = self.root / "out"


class GradeOutputsTest(GradeClass):
    def run_once(self):
        result = self.grade("--out", str(self.out))
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def test_table_and_every_output_file(self):
        result = self.run_once()
        rows = {line.split()[0]: line.split() for line in result.stdout.splitlines()[1:] if line.strip()
                and not line.startswith("Report:")}
        # alice: every case; points 6 (1 + 4 + 1) + 1 + 1.
        self.assertEqual(rows["alice"][1:4], ["5/5", "8/8", "100.0"])
        # bob: "small" and the hidden case pass, 2 of 5 cases: 2 of 8 points
        # grade him, as add declares points.
        self.assertEqual(rows["bob"][1:4], ["2/5", "2/8", "25.0"])
        self.assertIn("add \u203a negative: expected -2, got 2", result.stdout)
        self.assertEqual(result.stdout.splitlines()[0].split(),
                         ["student", "passed", "points", "grade", "lint", "first", "problem"])
        self.assertNotIn("\x1b", result.stdout, "escape sequences reach the terminal")

        with open(self.out / "grades.csv", newline="") as f:
            table = list(csv.reader(f))
        self.assertEqual(table[0], ["id", "grade", "points", "max_points", "passed", "total", "late", "lint",
                                    "add passed", "add total", "add points", "add max_points",
                                    "echo passed", "echo total", "echo points", "echo max_points",
                                    "describe passed", "describe total", "describe points", "describe max_points",
                                    "notes"])
        by_id = {row[0]: row for row in table[1:]}
        self.assertEqual(by_id["bob"], ["bob", "25", "2", "8", "2", "5", "no", "", "2", "3", "2", "6",
                                        "0", "1", "0", "1", "0", "1", "0", "1", ""])
        self.assertEqual(by_id["alice"][1:8], ["100", "8", "8", "5", "5", "no", ""])
        self.assertEqual(set(by_id), {"alice", "bob", MALLORY_ID})

        doc = json.loads((self.out / "results.json").read_text())
        self.assertEqual(doc["policy"], "points")
        self.assertEqual(sorted(doc["reports"]), sorted(["alice", "bob", MALLORY_ID]))
        bob = doc["reports"]["bob"]
        self.assertEqual(bob["final_grade"], 25.0)
        self.assertEqual((bob["points"], bob["max_points"]), (2.0, 8.0))
        self.assertEqual([(r["points"], r["max_points"]) for r in bob["test_results"]],
                         [(2.0, 6.0), (0.0, 1.0), (0.0, 1.0)])
        self.assertEqual([r["spec_name"] for r in bob["test_results"]], ["add", "echo", "describe"])
        self.assertEqual(list(bob), sorted(bob))  # the module's `run` form: sorted keys
        self.assertEqual(doc["grades"]["bob"], {"grade": 25.0, "passed": 2, "total": 5, "points": 2.0,
                                                "max_points": 8.0, "lint": None})

        page = Page((self.out / "report.html").read_text())
        self.assertEqual(len(page.all("svg", **{"class": "histogram"})), 1)
        self.assertEqual(len(page.all("svg", **{"class": "rates"})), 1)
        bars = [a for a in page.all("rect", **{"class": "bar"})]
        self.assertTrue(any(float(a["height"]) > 0 for a in bars))
        links = [a["href"] for a in page.all("a")]
        self.assertEqual(len(links), 3)
        for href in links:
            self.assertRegex(href, r"^feedback/[A-Za-z0-9._-]+\.html$")
            self.assertTrue((self.out / href).is_file(), href)
        self.assertIn("negative", page.text)  # among the hardest cases

    def test_feedback_shows_python_values_output_diff_and_hides_hidden_cases(self):
        self.run_once()
        text = (self.out / "feedback" / "bob.html").read_text()
        page = Page(text)
        values = {pre.get("class") for pre in page.all("pre")}
        self.assertTrue({"expected", "actual", "diff"} <= values, values)
        # describe: the bool True expected, the str 'True' returned.
        self.assertRegex(page.text, r"Expected\s*True\s*Returned\s*'True'")
        self.assertRegex(page.text, r"Expected\s*-2\s*Returned\s*2")
        # The diff draws the trailing space and the line ends.
        self.assertIn("\u2212 hi\u00b7there\u21b5", page.text)
        self.assertIn("+ hi\u00b7there\u00b7\u21b5", page.text)
        self.assertNotIn("secret big", page.text)
        self.assertIn("1 hidden case counts toward the grade", page.text)

    def test_hostile_output_stays_text(self):
        self.run_once()
        pages = list((self.out / "feedback").iterdir())
        self.assertEqual(len(pages), 3)
        mallory = [p for p in pages if p.name not in ("alice.html", "bob.html")][0]
        self.assertRegex(mallory.name, r"^[A-Za-z0-9._-]+\.html$")
        for path in [mallory, self.out / "report.html"]:
            page = Page(path.read_text())
            tags = {t for t, _ in page.tags}
            self.assertFalse(tags & {"script", "img", "b"}, (path.name, tags))
            self.assertNotIn("onerror", [k for _, attrs in page.tags for k in attrs])
        text = Page(mallory.read_text()).text
        self.assertIn("</pre><script>alert(2)</script>", text)  # shown, as text
        self.assertIn("\u241b[2J", text)  # a printed escape character, as its picture
        self.assertIn("'\\x1b[31m<b>red</b>'", text)  # a returned one, as Python writes it
        self.assertIn(MALLORY_ID, text)


class StudentOptionTest(GradeClass):
    def test_only_the_named_students_run(self):
        result = self.grade("--student", "bob")
        self.assertEqual(result.returncode, 0, result.stderr)
        ids = [line.split()[0] for line in result.stdout.splitlines()[1:] if line.strip()]
        self.assertEqual(ids, ["bob"])
        self.assertIn("graded 1/1 students", result.stderr)

    def test_an_unknown_student_is_an_error(self):
        result = self.grade("--student", "bob", "--student", "zed")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(), "tallyforge: error: no submission of student zed")


class ProgressTest(GradeClass):
    def test_plain_lines_when_not_a_terminal(self):
        result = self.grade()
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertNotIn("\r", result.stderr)
        self.assertRegex(lines[0], r"^graded 1/3 students, [0-9.]+ cases/s, about \d+:\d\d left, \d+ failed cases?$")
        self.assertRegex(lines[-1], r"^graded 3/3 students, [0-9.]+ cases/s, took \d+:\d\d, 8 failed cases$")
