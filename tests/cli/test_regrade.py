"""Regrading one student in place: `grade --student ID --out OUT` into a
folder an earlier grade wrote updates that student's row, report and page,
rebuilds report.html for the whole class, and leaves every other student's
row, report and page as they were. A regrade whose tests or options differ
from the earlier run's is refused and changes nothing."""

import json
import os
import re
import shutil

from classroom import PYTHON, Classroom, Page

SPEC = """
    [meta]
    name = "arith"
    file = "hw.py"
    language = "python"
    function = "add"

    [[cases]]
    name = "small"
    args = [2, 3]
    expect = 5

    [[cases]]
    name = "negative"
    args = [-2, -3]
    expect = -5
"""

RIGHT = "def add(a, b):\n    return a + b\n"
HALF = "def add(a, b):\n    return abs(a) + abs(b)\n"
WRONG = "def add(a, b):\n    return 0\n"


def rows(csv_text):
    """grades.csv rows by student id, as raw lines."""
    return {line.split(",", 1)[0]: line for line in csv_text.split("\r\n")[1:] if line}


class RegradeTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_arith.toml", SPEC)
        self.student("ana_hw.py", RIGHT)
        self.student("bo_hw.py", WRONG)
        self.student("cy_hw.py", HALF)
        self.out = self.root / "out"
        result = self.grade("--out", str(self.out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.before = self.snapshot()

    def snapshot(self):
        pages = {p.name: (p.read_bytes(), p.stat().st_mtime_ns) for p in (self.out / "feedback").iterdir()}
        return {
            "csv": (self.out / "grades.csv").read_bytes().decode(),
            "json": json.loads((self.out / "results.json").read_text()),
            "report": (self.out / "report.html").read_text(),
            "pages": pages,
        }

    def test_a_regrade_changes_only_that_student(self):
        self.student("bo_hw.py", RIGHT)
        result = self.grade("--student", "bo", "--out", str(self.out))
        self.assertEqual(result.returncode, 0, result.stderr)
        after = self.snapshot()

        before_rows, after_rows = rows(self.before["csv"]), rows(after["csv"])
        self.assertEqual(sorted(after_rows), ["ana", "bo", "cy"])
        self.assertEqual(after["csv"].split("\r\n")[0], self.before["csv"].split("\r\n")[0])
        for other in ["ana", "cy"]:
            self.assertEqual(after_rows[other], before_rows[other])
            self.assertEqual(after["json"]["reports"][other], self.before["json"]["reports"][other])
            self.assertEqual(after["json"]["grades"][other], self.before["json"]["grades"][other])
            self.assertEqual(after["pages"][f"{other}.html"], self.before["pages"][f"{other}.html"])
        self.assertNotEqual(after_rows["bo"], before_rows["bo"])
        self.assertEqual(after["json"]["grades"]["bo"]["passed"], 2)
        self.assertEqual(before_rows["bo"].split(",")[1:4], ["60", "0", "2"])
        self.assertEqual(after_rows["bo"].split(",")[1:4], ["100", "2", "2"])
        self.assertNotEqual(after["pages"]["bo.html"][0], self.before["pages"]["bo.html"][0])
        self.assertEqual(after["json"]["fingerprint"], self.before["json"]["fingerprint"])

        report = Page(after["report"])
        links = {a["href"] for a in report.all("a") if a.get("href", "").startswith("feedback/")}
        self.assertEqual(links, {"feedback/ana.html", "feedback/bo.html", "feedback/cy.html"})
        # The console table shows the whole class as well.
        for student in ["ana", "bo", "cy"]:
            self.assertIn(student, result.stdout)

    def test_a_regrade_that_would_grade_otherwise_is_refused(self):
        self.student("bo_hw.py", RIGHT)
        refusals = [
            ("timeout", ["--timeout", "5"], "was graded with --timeout 10, this run with --timeout 5"),
            ("policy", ["--policy", "strict"], "was graded with --policy [a-z]+, this run with --policy strict"),
        ]
        for label, extra, message in refusals:
            with self.subTest(label):
                result = self.grade("--student", "bo", "--out", str(self.out), *extra)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertRegex(result.stderr, f"tallyforge: error: the class in {re.escape(str(self.out))} {message}")
                self.assertIn("Grade the whole class again (without --student)", result.stderr)
        with self.subTest("changed tests"):
            self.spec("01_arith.toml", SPEC + '\n[[cases]]\nname = "zero"\nargs = [0, 0]\nexpect = 0\n')
            result = self.grade("--student", "bo", "--out", str(self.out))
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn("was graded with other tests: the tests folder changed since", result.stderr)
        self.assertEqual(self.snapshot(), self.before)

    def test_a_regrade_by_another_interpreter_behind_the_same_name_is_refused(self):
        mine = os.path.realpath(PYTHON)
        others = [os.path.realpath(p) for p in (shutil.which("python3"), "/usr/bin/python3") if p]
        others = [p for p in others if os.path.exists(p) and p != mine]
        if not others:
            self.skipTest("no second interpreter on this host")
        link = self.root / "python"
        link.symlink_to(mine)
        out = self.root / "linked"
        self.assertEqual(self.tool("grade", str(self.subs), "--tests", str(self.tests), "--python", str(link),
                                   "--out", str(out)).returncode, 0)
        link.unlink()
        link.symlink_to(others[0])
        result = self.tool("grade", str(self.subs), "--tests", str(self.tests), "--python", str(link),
                           "--student", "bo", "--out", str(out))
        self.assertEqual(result.returncode, 1, result.stdout)
        # The other interpreter by its binary (a version manager's shim is
        # followed to it).
        self.assertRegex(result.stderr, f"the class in {re.escape(str(out))} was graded with the interpreter "
                                        f"{re.escape(mine)}, this run with the interpreter /\\S+; ")

    def test_a_folder_that_records_no_fingerprint_is_refused(self):
        results = self.out / "results.json"
        doc = json.loads(results.read_text())
        del doc["fingerprint"]
        results.write_text(json.dumps(doc))
        result = self.grade("--student", "bo", "--out", str(self.out))
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("does not record which tests and options graded it", result.stderr)

    def test_without_earlier_results_only_the_named_student_is_written(self):
        fresh = self.root / "fresh"
        result = self.grade("--student", "bo", "--out", str(fresh))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(rows((fresh / "grades.csv").read_bytes().decode())), ["bo"])
        self.assertEqual(os.listdir(fresh / "feedback"), ["bo.html"])
