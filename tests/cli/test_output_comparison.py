"""Program output compared the way the teacher chose with `compare`: per
case and per specification, the verdicts, the failure message and the
feedback page's diff, and the audit's messages for a misspelt or useless
`compare`."""

import json

from classroom import Classroom, Page

SPEC = """
    [meta]
    name = "totals"
    file = "hw.py"
    language = "python"
    compare = "trailing_whitespace"

    [[cases]]
    name = "spec default"
    expected_stdout = "Total: 3\\n"

    [[cases]]
    name = "exact here"
    compare = "exact"
    expected_stdout = "Total: 3\\n"

    [[cases]]
    name = "words in any case"
    compare = ["whitespace", "case"]
    expected_stdout = "total: 3\\n"
"""

# (student, what the program prints, the cases it must pass)
STUDENTS = [
    ("ana", 'print("Total: 3")', {"spec default", "exact here", "words in any case"}),
    ("bo", 'print("Total: 3   ")\nprint()', {"spec default", "words in any case"}),
    ("cy", 'print("TOTAL:  3")', {"words in any case"}),
    ("di", 'print("Total: 4")', set()),
]


class OutputComparisonTest(Classroom):
    def test_each_case_compares_as_it_says(self):
        self.spec("01_totals.toml", SPEC)
        for student, source, _ in STUDENTS:
            self.student(f"{student}_hw.py", source + "\n")
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        reports = json.loads((out / "results.json").read_text())["reports"]
        for student, _, passing in STUDENTS:
            with self.subTest(student):
                cases = reports[student]["test_results"][0]["cases"]
                passed = {c["case_name"] for c in cases if c["status"] == "passed"}
                self.assertEqual(passed, passing)
        messages = {c["case_name"]: c["failure"]["message"] for c in reports["di"]["test_results"][0]["cases"]}
        self.assertEqual(messages, {
            "spec default": "stdout mismatch (ignoring trailing white space)",
            "exact here": "stdout mismatch",
            "words in any case": "stdout mismatch (ignoring white space and letter case)",
        })
        # The diff says how lines were compared, and a line that differs
        # only in what is ignored is not marked.
        page = Page((out / "feedback" / "bo.html").read_text())
        self.assertNotIn("Compared ignoring", page.text)  # only the exact case failed
        page = Page((out / "feedback" / "cy.html").read_text())
        self.assertIn("Compared ignoring trailing white space.", page.text)
        self.assertIn("\u2212 Total:\u00b73\u21b5", page.text)
        self.assertIn("+ TOTAL:\u00b7\u00b73\u21b5", page.text)

    def test_the_audit_names_the_comparisons(self):
        # grade stops at the loader's positioned message; check adds the
        # nearest name.
        misspelt = '[[cases]]\nname = "c"\nexpected_stdout = "1\\n"\ncompare = "whitspace"\n'
        loader = ("line 8, column 11", "invalid value: string \"whitspace\", expected `exact`, "
                  "`trailing_whitespace`, `whitespace` or `case`")
        rows = [
            (misspelt, loader),
            ('function = "f"\n[[cases]]\nname = "c"\nexpect = 1\ncompare = "case"\n',
             ["`compare` in case 1 of 01.toml does nothing: the case calls a function and `check` judges what it "
              "returns; `compare` is for cases that run the file as a program"]),
            ('[[cases]]\nname = "c"\nexpected_stdout = "1\\n"\ncheck = "text"\n',
             ["`check` in case 1 of 01.toml does nothing", "to compare the output ignoring white space or letter "
              "case, use `compare`"]),
        ]
        self.student("ana_hw.py", "print(1)\n")
        for cases, messages in rows:
            with self.subTest(cases):
                self.spec("01.toml", '[meta]\nname = "t"\nfile = "hw.py"\nlanguage = "python"\n' + cases)
                result = self.grade()
                self.assertEqual(result.returncode, 1, result.stdout)
                for message in messages:
                    self.assertIn(message, result.stderr)
        self.spec("01.toml", '[meta]\nname = "t"\nfile = "hw.py"\nlanguage = "python"\n' + misspelt)
        result = self.tool("check", "--tests", str(self.tests))
        self.assertEqual(result.returncode, 1, result.stdout)
        for message in loader + ("unknown comparison `whitspace` in case 1 of 01.toml; did you mean `whitespace`? "
                                 "The comparisons are `exact`, `trailing_whitespace`, `whitespace` and `case`",):
            self.assertIn(message, result.stdout + result.stderr)
