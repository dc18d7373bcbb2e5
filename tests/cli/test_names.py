"""`tallyforge grade` shows the teacher every file and function found by a
similar name: in the summary after the table, in report.html (per
specification and per student, with counts), in the notes column of
grades.csv and in results.json; a specification whose name most of the
class missed is reported as a probable typo. --exact-names turns the
lookup by similarity off."""

import csv
import json

from classroom import Classroom, Page

# Asks for calc_sum, which one student calls calcSum.
SUM_SPEC = """
    [meta]
    name = "sum"
    file = "lab.py"
    language = "python"
    function = "calc_sum"

    [[cases]]
    name = "adds"
    args = [2, 3]
    expect = 5
"""

# The teacher's typo: every student's calc_sum stands in for calc_smu.
TYPO_SPEC = SUM_SPEC.replace('name = "sum"', 'name = "typo"').replace('"calc_sum"', '"calc_smu"')

GOOD = "def calc_sum(a, b):\n    return a + b\n"
CAMEL = "def calcSum(a, b):\n    return a + b\n"

SIMILAR = "sum: function 'calc_sum' \u2192 'calcSum'"
TYPO_WARNING = ("specification 'typo': 3 of 3 students have no function named 'calc_smu' and were graded "
                "with a similar name; the function name in the specification is probably a typo")


class NamesTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("sum.toml", SUM_SPEC)
        self.spec("typo.toml", TYPO_SPEC)
        self.student("ann_lab.py", GOOD)
        self.student("ben_lab.py", CAMEL)
        self.student("cal_lab.py", GOOD)
        self.out = self.root / "out"

    def outputs(self, *extra):
        result = self.grade("--out", str(self.out), *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.out / "grades.csv", newline="") as f:
            table = list(csv.reader(f))
        notes = {row[0]: row[table[0].index("notes")] for row in table[1:]}
        doc = json.loads((self.out / "results.json").read_text())
        page = Page((self.out / "report.html").read_text())
        return result.stdout, notes, doc, page

    def test_every_similar_name_is_listed_and_a_class_wide_one_is_a_probable_typo(self):
        stdout, notes, doc, page = self.outputs()
        # Every student passes both: the similar names were used.
        self.assertEqual({sid: g["passed"] for sid, g in doc["grades"].items()}, {"ann": 2, "ben": 2, "cal": 2})

        self.assertIn(f"  {SIMILAR}: 1 student (ben)\n", stdout)
        self.assertIn("  typo: function 'calc_smu' \u2192 'calc_sum': 2 students (ann, cal)\n", stdout)
        self.assertIn("  typo: function 'calc_smu' \u2192 'calcSum': 1 student (ben)\n", stdout)
        self.assertIn("[WARN] " + TYPO_WARNING, stdout)
        self.assertNotIn("specification 'sum'", stdout, "one student of three is no majority")

        self.assertEqual(notes["ann"], "found by a similar name: typo: function 'calc_smu' \u2192 'calc_sum'")
        self.assertEqual(notes["ben"], f"found by a similar name: {SIMILAR}; "
                                       "typo: function 'calc_smu' \u2192 'calcSum'")

        ben = {r["spec_name"]: r["cases"][0] for r in doc["reports"]["ben"]["test_results"]}
        self.assertEqual(ben["sum"]["name_matches"], [{"kind": "function", "asked": "calc_sum", "used": "calcSum"}])

        self.assertIn("Warning: " + TYPO_WARNING, page.text)
        rows = page.text.split("Found by a similar name")[1]
        # Per specification: kind, asked, used, how many students and who.
        self.assertIn("sumfunctioncalc_sumcalcSum1ben", rows)
        self.assertIn("typofunctioncalc_smucalc_sum2ann, cal", rows)
        # Per student: how many names, and which.
        self.assertIn("ben2" + SIMILAR, rows)
        self.assertTrue(page.all("a", href="feedback/ben.html"))

    def test_exact_names_find_only_exact_names(self):
        stdout, notes, doc, page = self.outputs("--exact-names")
        self.assertEqual({sid: g["passed"] for sid, g in doc["grades"].items()}, {"ann": 1, "ben": 0, "cal": 1})
        typo = doc["reports"]["ann"]["test_results"][1]["cases"][0]
        self.assertEqual(typo["failure"]["message"],
                         "AttributeError: Function 'calc_smu' not found; the file defines: calc_sum")
        self.assertEqual(set(notes.values()), {""})
        for text in (stdout, page.text):
            self.assertNotIn("similar name", text)
            self.assertNotIn("probably a typo", text)
