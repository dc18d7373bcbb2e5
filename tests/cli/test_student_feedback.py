"""What a student reads beyond the failing cases: the lint tool's warnings
as file:line: message (on the page and in results.json, also after shards
are merged) and the names of the visible cases that passed."""

import html
import json

from classroom import Classroom

SPEC = """\
[meta]
name = "add"
file = "hw.py"
language = "python"
function = "add"

[[cases]]
name = "small"
args = [1, 2]
expect = 3

[[cases]]
name = "zero"
args = [0, 0]
expect = 0

[lint]
command = "grep -n TODO {file}"
max_warnings = 4
"""

SOURCE = "def add(a, b):\n    # TODO: check types\n    return a + b  # TODO\n"


class StudentFeedbackTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_add.toml", SPEC)
        self.student("ana_hw.py", SOURCE)
        self.student("bo_hw.py", "def add(a, b):\n    return a + b\n")

    def test_lint_warnings_and_passed_cases_reach_the_student(self):
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        reports = json.loads((out / "results.json").read_text())["reports"]
        self.assertEqual(reports["ana"]["lint_warnings"], [
            {"file": "ana_hw.py", "line": 2, "message": "# TODO: check types"},
            {"file": "ana_hw.py", "line": 3, "message": "return a + b  # TODO"},
        ])
        self.assertEqual(reports["ana"]["lint_score"], 50.0)
        self.assertNotIn("lint_warnings", reports["bo"])
        page = html.unescape((out / "feedback" / "ana.html").read_text())
        self.assertIn("<h2>Lint warnings</h2>", page)
        self.assertIn("<li>ana_hw.py:2: # TODO: check types</li>", page)
        self.assertIn("Cases tested: small, zero", page)
        self.assertNotIn(str(self.subs), page)
        self.assertNotIn("Lint warnings", (out / "feedback" / "bo.html").read_text())

    def test_merged_shards_keep_the_warnings(self):
        parts = []
        for k in (1, 2):
            part = self.root / f"part{k}"
            result = self.grade("--shard", f"{k}/2", "--out", str(part))
            self.assertEqual(result.returncode, 0, result.stderr)
            parts.append(str(part))
        merged = self.root / "merged"
        result = self.tool("merge", *parts, "--out", str(merged))
        self.assertEqual(result.returncode, 0, result.stderr)
        reports = json.loads((merged / "results.json").read_text())["reports"]
        self.assertEqual([w["line"] for w in reports["ana"]["lint_warnings"]], [2, 3])
        self.assertIn("ana_hw.py:3: return a + b  # TODO", html.unescape((merged / "feedback" / "ana.html").read_text()))


if __name__ == "__main__":
    import unittest
    unittest.main()
