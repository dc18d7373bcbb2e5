"""Files and functions found by a similar name: each use is recorded on the
case as data (kind, the name asked for, the name used), on the single-call
path and the chain path alike, and exact names (the `exact_names` keyword or
`exact_names = true` in a specification's [meta]) turn the lookup by
similarity off, so a missing name fails its cases as not found."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import Workspace  # noqa: E402

# A single-call spec and a chain spec (a case naming its own function sends
# it down the chain path), both asking for calc_sum in hw.py.
SINGLE = """\
[meta]
name = "single"
file = "hw.py"
language = "python"
function = "calc_sum"
{extra}
[[cases]]
name = "adds"
args = [2, 3]
expect = 5
"""

CHAIN = """\
[meta]
name = "chain"
file = "hw.py"
language = "python"
{extra}
[[cases]]
name = "adds"
function = "calc_sum"
args = [2, 3]
expect = 5
"""

# A setup step whose function only a similar name finds.
SETUP = """\
[meta]
name = "setup"
file = "hw.py"
language = "python"
function = "calc_sum"

[[setup]]
id = "two"
function = "calc_sum2"
args = [1, 1]

[[cases]]
name = "adds two"
args = ["$two", 3]
expect = 5
"""

EXACT = "def calc_sum(a, b):\n    return a + b\n"
SIMILAR = "def calcSum(a, b):\n    return a + b\n"


def cases_of(report):
    return {result["spec_name"]: result["cases"][0] for result in report["test_results"]}


class NamesTest(Workspace):
    def setUp(self):
        super().setUp()
        self.student("exact_hw.py", EXACT)  # the names asked for
        self.student("similar_hw.py", SIMILAR)  # calcSum for calc_sum
        self.student("renamed_hw_final.py", EXACT)  # hw_final.py for hw.py

    def write_specs(self, extra=""):
        self.spec("a_single.toml", SINGLE.format(extra=extra))
        self.spec("b_chain.toml", CHAIN.format(extra=extra))

    def test_every_similar_name_is_recorded_as_data(self):
        self.write_specs()
        reports = self.run_class()
        function = {"kind": "function", "asked": "calc_sum", "used": "calcSum"}
        file = {"kind": "file", "asked": "hw.py", "used": "renamed_hw_final.py"}
        expected = {"exact": [], "similar": [function], "renamed": [file]}
        for student, matches in expected.items():
            for spec, case in cases_of(reports[student]).items():
                with self.subTest(student=student, spec=spec):
                    self.assertEqual(case["status"], "passed", case["failure"])
                    self.assertEqual(case.get("name_matches", []), matches)
                    # The student is told in words as well.
                    self.assertEqual("note" in case, bool(matches))

    def test_a_setup_steps_similar_name_counts_for_the_cases_it_set_up(self):
        self.spec("setup.toml", SETUP)
        reports = self.run_class()
        case = cases_of(reports["exact"])["setup"]
        self.assertEqual(case["status"], "passed", case["failure"])
        self.assertEqual(case["name_matches"], [{"kind": "function", "asked": "calc_sum2", "used": "calc_sum"}])
        self.assertIn("'calc_sum' was called for 'calc_sum2'", case["note"])

    def test_exact_names_fail_missing_names_as_not_found(self):
        ways = {"keyword": ("", {"exact_names": True}),
                "meta": ("exact_names = true\n", {})}
        for way, (extra, kwargs) in ways.items():
            with self.subTest(way=way):
                self.write_specs(extra)
                reports = self.run_class(**kwargs)
                for case in cases_of(reports["exact"]).values():
                    self.assertEqual(case["status"], "passed", case["failure"])
                for spec, case in cases_of(reports["similar"]).items():
                    self.assertEqual(case["status"], "failed", spec)
                    self.assertEqual(case["failure"]["message"],
                                     "AttributeError: Function 'calc_sum' not found; the file defines: calcSum")
                for spec, case in cases_of(reports["renamed"]).items():
                    self.assertEqual(case["status"], "error", spec)
                    self.assertEqual(case["failure"]["message"], "No file matching 'hw.py' found in submission")
                for report in reports.values():
                    for case in cases_of(report).values():
                        self.assertNotIn("name_matches", case)

    def test_exact_names_still_take_the_students_prefixed_file_and_notebook(self):
        # "<id>_hw.py" is the file's exact name with the student's prefix, and
        # a notebook stands for the .py file it would export: neither is a
        # similar name.
        cell = {"cell_type": "code", "metadata": {}, "outputs": [], "execution_count": None, "source": EXACT}
        self.student("nb_hw.ipynb", json.dumps({"cells": [cell], "metadata": {}, "nbformat": 4, "nbformat_minor": 5}))
        self.write_specs("exact_names = true\n")
        reports = self.run_class()
        for student in ("exact", "nb"):
            for spec, case in cases_of(reports[student]).items():
                self.assertEqual(case["status"], "passed", (student, spec, case["failure"]))
                self.assertNotIn("name_matches", case)

    def test_exact_names_must_be_true_or_false(self):
        import _tallyforge as tf
        with self.assertRaises(TypeError):
            tf.run([str(self.subs)], str(self.tests), exact_names=1)


if __name__ == "__main__":
    unittest.main()
