"""A teacher's mistake stops the run or shows in the report; it never grades a
class wrongly with exit status 0. One table row per mistake: the class and
specification it needs, the command, and the exit status and message it
must give. The relative-path row grades from another folder and must grade
right; the warning rows must reach report.html."""

import html
import json
import pathlib
import textwrap

from classroom import Classroom, PYTHON

# A task every right student passes; `{extra_meta}` and `{cases}` vary.
SPEC = """
[meta]
name = "add"
file = "hw.py"
language = "python"
function = "add"
{extra_meta}
{cases}
"""

GOOD_CASES = """
[[cases]]
name = "two and three"
args = [2, 3]
expect = 5
"""

RIGHT = "def add(a, b):\n    return a + b\n"
REFERENCE = "def add(a, b):\n    return a + b\n"


def spec(cases=GOOD_CASES, extra_meta=""):
    return SPEC.format(extra_meta=extra_meta, cases=cases)


# (label, {tests-relative path: text}, {submission name: text}, extra
# arguments of grade, the exit status, texts the standard error must hold)
STOPPING = [
    ("misspelt expect", {"01_add.toml": spec('[[cases]]\nname = "c"\nargs = [1, 2]\nexpected = 3\n')},
     {"ana_hw.py": RIGHT}, [], 1,
     ["unknown key `expected` in case 1 of 01_add.toml; did you mean `expect`?", "--force"]),
    ("misspelt checker", {"01_add.toml": spec('[[cases]]\nname = "c"\nargs = [1, 2]\nexpect = 3\ncheck = "aprox"\n')},
     {"ana_hw.py": RIGHT}, [], 1, ["unknown checker `aprox` in case 1 of 01_add.toml; did you mean `approx`?"]),
    ("function the reference lacks",
     {"01_add.toml": spec(GOOD_CASES + '[[cases]]\nname = "r"\n[cases.parametrize]\ncount = 2\n'
                          'args = { a = "int(0, 9)", b = "int(0, 9)" }\n'
                          '[cases.parametrize.oracle]\nreference = "ref/hw.py"\n').replace(
         'function = "add"', 'function = "totally_unrelated"'),
      "ref/hw.py": REFERENCE},
     {"ana_hw.py": RIGHT}, [], 1,
     ["reference `{tests}/ref/hw.py` in the oracle table of case 2 of 01_add.toml has no function "
      "`totally_unrelated` (`function` in [meta] of 01_add.toml): students would be graded on whatever "
      "function has the closest name; fix the name"]),
    ("reference that raises",
     {"01_add.toml": spec('[[cases]]\nname = "r"\n[cases.parametrize]\ncount = 2\n'
                          'args = { a = "int(0, 9)", b = "int(0, 9)" }\n'
                          '[cases.parametrize.oracle]\nreference = "ref/hw.py"\n'),
      "ref/hw.py": "def add(a, b):\n    raise ValueError('not done')\n"},
     {"ana_hw.py": RIGHT}, [], 1,
     ["reference solution {tests}/ref/hw.py gives no value for generated case `r [0]` of spec add: "
      "ValueError: not done",
      'Traceback (most recent call last):\n  File "hw.py", line 2, in add\n    raise ValueError(\'not done\')\n']),
    ("unknown language", {"01_add.toml": spec().replace('"python"', '"java"')}, {"ana_hw.py": RIGHT}, [], 1,
     ['unknown language `java` in [meta] of 01_add.toml: tallyforge grades Python only; '
      'write `language = "python"`']),
    ("checker on a program case",
     {"01_prog.toml": '[meta]\nname = "p"\nfile = "hw.py"\nlanguage = "python"\n'
                      '[[cases]]\nname = "hello"\nexpected_stdout = "hi\\n"\ncheck = "text"\n'},
     {"ana_hw.py": "print('hi')\n"}, [], 1,
     ["`check` in case 1 of 01_prog.toml does nothing: without `function` in [meta] the case runs the file as "
      "a program and compares what it prints with `expected_stdout`; remove `check` or name the function"]),
    ("lint program missing",
     {"01_add.toml": spec() + '[lint]\ncommand = "no-such-linter-tf {file}"\n'}, {"ana_hw.py": RIGHT}, [], 1,
     ["lint program `no-such-linter-tf` in [lint] of 01_add.toml is not installed (not found on PATH); "
      "install it or change `command`"]),
    ("empty tests folder", {}, {"ana_hw.py": RIGHT}, [], 1,
     ["no specification (*.toml) in {tests}: the folder is empty"]),
    ("upper-case extension", {"01.TOML": spec()}, {"ana_hw.py": RIGHT}, [], 1,
     ["no specification (*.toml) in {tests}: found 01.TOML, but the extension must be `.toml` in lower case; "
      "rename it"]),
    ("specifications in a subfolder", {"lab5/01_add.toml": spec(), "notes.txt": "x"}, {"ana_hw.py": RIGHT}, [], 1,
     ["no specification (*.toml) in {tests}: specifications are only in the subfolder lab5, which are not read; "
      "pass that folder to --tests or move them up"]),
    ("interpreter that does not start", {"01_add.toml": spec()}, {"ana_hw.py": RIGHT},
     ["--python", "python9-tf"], 1,
     ["the interpreter `python9-tf` does not start: no program of that name on PATH; "
      "give --python the interpreter's path"]),
    ("interpreter path that is no program", {"01_add.toml": spec()}, {"ana_hw.py": RIGHT},
     ["--python", "{tests}/01_add.toml"], 1,
     ["the interpreter `{tests}/01_add.toml` does not start: Permission denied (os error 13)"]),
    ("empty submissions folder", {"01_add.toml": spec()}, {}, [], 1,
     ["no submissions found in {subs}: the folder is empty"]),
    ("files no student owns", {"01_add.toml": spec()}, {"_hw.py": RIGHT, "notes.txt": "x", "readme.md": "x"}, [], 1,
     ["no submissions found in {subs}: 2 files are not a source file; 1 file has no student id before an "
      "underscore"]),
    ("a layout the folder does not follow", {"01_add.toml": spec()}, {"ana_hw.py": RIGHT, "bo_hw.py": RIGHT},
     ["--layout", "canvas"], 1,
     ["no submissions found in {subs}: 2 files are not named the way canvas names files"]),
]


class TeacherMistakesTest(Classroom):
    def build(self, tests, subs):
        for rel, text in tests.items():
            path = self.tests / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(textwrap.dedent(text))
        for name, text in subs.items():
            (self.subs / name).write_text(text)

    def fill(self, text):
        return text.format(tests=self.tests, subs=self.subs)

    def test_each_mistake_stops_the_run_with_its_message(self):
        for label, tests, subs, extra, status, messages in STOPPING:
            with self.subTest(label):
                self.tearDown()
                self.setUp()
                self.build(tests, subs)
                out = self.root / "out"
                extra = [self.fill(a) for a in extra]
                python = [] if "--python" in extra else ["--python", PYTHON]
                result = self.tool("grade", str(self.subs), "--tests", str(self.tests), *python, *extra,
                                   "--out", str(out))
                self.assertEqual(result.returncode, status, result.stderr + result.stdout)
                for message in messages:
                    self.assertIn(self.fill(message), result.stderr)
                self.assertFalse(out.exists(), "a stopped run wrote a report")

    def test_check_names_the_file_the_reference_does_not_have(self):
        self.build({"01_add.toml": spec().replace('file = "hw.py"', 'file = "lab6.py"')}, {})
        solution = self.root / "solution"
        solution.mkdir()
        (solution / "lab5.py").write_text(REFERENCE)
        result = self.tool("check", "--tests", str(self.tests), "--reference", str(solution), "--python", PYTHON)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("the reference has no file named `lab6.py` (`file` in [meta] of 01_add.toml); it has lab5.py: "
                      "students' files would be matched by a similar name; fix `file` or the reference's file name",
                      result.stdout)

    def test_force_grades_and_says_so(self):
        self.build({"01_add.toml": spec(GOOD_CASES + '[[cases]]\nname = "c"\nargs = [1, 2]\nexpect = 3\n'
                                        'check = "aprox"\n')}, {"ana_hw.py": RIGHT})
        out = self.root / "out"
        result = self.grade("--force", "--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("grading despite 1 error (--force)", result.stderr)
        results = json.loads((out / "results.json").read_text())
        self.assertTrue(results["audit"]["forced"])
        self.assertEqual(results["audit"]["findings"], [{
            "severity": "error", "file": "01_add.toml", "case": "c",
            "message": "unknown checker `aprox` in case 2 of 01_add.toml; did you mean `approx`?"}])
        page = (out / "report.html").read_text()
        self.assertIn("Graded with --force", page)
        self.assertIn("unknown checker `aprox`", page)

    def test_warnings_are_printed_and_head_the_report(self):
        self.build({"01_add.toml": spec(GOOD_CASES + '[[cases]]\nname = "returns nothing"\nargs = [1, 2]\n'),
                    "02_empty.toml": "cases = []\n" + spec(cases="").replace('name = "add"', 'name = "empty"')},
                   {"ana_hw.py": RIGHT})
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = ["no `expect` in case 2 of 01_add.toml: the case passes only when the function returns None; "
                    "add `expect`, `expect_error` or a `check` that needs no expected value",
                    "02_empty.toml has no cases: it adds nothing to any grade"]
        page = (out / "report.html").read_text()
        for warning in warnings:
            self.assertIn("tallyforge: warning: " + warning, result.stderr)
            self.assertIn(warning, page)
        self.assertLess(page.index("Warnings about the specifications"), page.index("<h2>Grades</h2>"))
        self.assertFalse(json.loads((out / "results.json").read_text())["audit"]["forced"])

    def test_a_class_graded_without_the_jail_says_so(self):
        self.build({"01_add.toml": spec()}, {"ana_hw.py": RIGHT})
        notice = "graded without a sandbox: the run asked for none"
        for extra, shown in ((["--sandbox", "none"], True), (["--sandbox", "namespaces"], False)):
            with self.subTest(extra=extra):
                out = self.root / ("out" + extra[1])
                result = self.grade(*extra, "--out", str(out))
                self.assertEqual(result.returncode, 0, result.stderr)
                results = json.loads((out / "results.json").read_text())
                messages = [finding["message"] for finding in results["audit"]["findings"]]
                self.assertEqual(notice in messages, shown, messages)
                self.assertEqual(notice in (out / "report.html").read_text(), shown)
                self.assertEqual(notice in result.stderr, shown, result.stderr)

    def test_several_files_for_one_task_are_named_with_the_one_graded(self):
        wrong = "def add(a, b):\n    return a - b\n"
        self.build({"01_add.toml": spec()}, {"ana_hw.py": RIGHT, "ana_hw_v2.py": wrong, "lena_m_hw.py": RIGHT,
                                             "lena_k_hw.py": RIGHT, "bob_hw.py": RIGHT, "bob_helper.py": wrong})
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        reports = json.loads((out / "results.json").read_text())["reports"]
        expected = {
            "ana": "2 files could be your hw.py: ana_hw.py, ana_hw_v2.py; ana_hw.py was graded",
            "lena": "2 files could be your hw.py: lena_k_hw.py, lena_m_hw.py; lena_k_hw.py was graded",
        }
        page = (out / "report.html").read_text()
        for student, note in expected.items():
            with self.subTest(student):
                notes = reports[student]["submission_notes"]
                self.assertTrue(any(n.startswith(note) for n in notes), notes)
                self.assertIn(note, (out / "feedback" / f"{student}.html").read_text())
                self.assertIn(note, page)
                self.assertIn(f"\n  {student}: {note}", result.stdout)
        self.assertIn("\nSubmissions as found:\n", result.stdout)
        self.assertNotIn("submission_notes", reports["bob"])
        self.assertNotIn("bob:", result.stdout)

    def test_a_file_name_no_student_has_is_a_probable_typo(self):
        self.build({"01_add.toml": spec().replace('file = "hw.py"', 'file = "lab6.py"')},
                   {f"{sid}_lab5.py": RIGHT for sid in ("ana", "bo", "cy")})
        warning = ("specification 'add': 3 of 3 students have no file named 'lab6.py' and were graded with a "
                   "similar name; the file name in the specification is probably a typo")
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("[WARN] " + warning, result.stdout)
        self.assertIn(warning, html.unescape((out / "report.html").read_text()))
        # With exact names nothing is guessed: every case says the file is missing.
        exact = self.grade("--exact-names", "--out", str(self.root / "exact"))
        self.assertEqual(exact.returncode, 0, exact.stderr)
        reports = json.loads((self.root / "exact" / "results.json").read_text())["reports"]
        for sid in ("ana", "bo", "cy"):
            [case] = reports[sid]["test_results"][0]["cases"]
            self.assertEqual(case["failure"]["message"], "No file matching 'lab6.py' found in submission")

    def test_a_relative_reference_grades_the_same_from_any_folder(self):
        # The reference is named relative to the specification's folder;
        # the working folder holds nothing of that name.
        self.build({"01_add.toml": spec(GOOD_CASES + '[[cases]]\nname = "r"\n[cases.parametrize]\ncount = 3\n'
                                        'args = { a = "int(0, 9)", b = "int(0, 9)" }\n'
                                        '[cases.parametrize.oracle]\nreference = "../solution/hw.py"\n')},
                   {"ana_hw.py": RIGHT, "bo_hw.py": "def add(a, b):\n    return a - b\n"})
        (self.root / "solution").mkdir()
        (self.root / "solution" / "hw.py").write_text(REFERENCE)
        elsewhere = self.root / "elsewhere"
        elsewhere.mkdir()
        grades = []
        for cwd in (self.root, elsewhere, self.tests):
            with self.subTest(cwd=cwd.name):
                out = self.root / f"out-{cwd.name}"
                result = self.tool("grade", str(self.subs), "--tests", str(self.tests), "--python", PYTHON,
                                   "--out", str(out), cwd=cwd)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("warning", result.stderr)
                grades.append((out / "grades.csv").read_text())
        self.assertEqual(grades[0], grades[1])
        self.assertEqual(grades[0], grades[2])
        rows = {line.split(",")[0]: line.split(",")[1] for line in grades[0].splitlines()[1:]}
        self.assertEqual(rows["ana"], "100")
        self.assertNotEqual(rows["bo"], "100")

    def test_the_old_working_folder_lookup_still_works_and_is_named(self):
        self.build({"01_add.toml": spec(GOOD_CASES + '[[cases]]\nname = "r"\n[cases.parametrize]\ncount = 2\n'
                                        'args = { a = "int(0, 9)", b = "int(0, 9)" }\n'
                                        '[cases.parametrize.oracle]\nreference = "solution/hw.py"\n')},
                   {"ana_hw.py": RIGHT})
        (self.root / "solution").mkdir()
        (self.root / "solution" / "hw.py").write_text(REFERENCE)
        result = self.grade("--out", str(self.root / "out"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("tallyforge: warning: reference `solution/hw.py` in the oracle table of case 2 of 01_add.toml "
                      f"is not beside the specification; using {self.root / 'solution' / 'hw.py'} from the current "
                      "folder", result.stderr)
        self.assertIn("\nana,100,3,3,", (self.root / "out" / "grades.csv").read_text())

    def test_shards_and_gradescope_audit_too(self):
        self.build({"01_add.toml": spec('[[cases]]\nname = "c"\nargs = [1, 2]\nexpected = 3\n')},
                   {"ana_hw.py": RIGHT})
        shard = self.grade("--shard", "1/2", "--out", str(self.root / "part"))
        self.assertEqual(shard.returncode, 1, shard.stderr)
        self.assertIn("did you mean `expect`?", shard.stderr)
        gradescope = self.tool("gradescope", "--tests", str(self.tests), "--submission", str(self.subs),
                               "--results", str(self.root / "gs" / "results.json"), "--python", PYTHON)
        self.assertEqual(gradescope.returncode, 1, gradescope.stderr)
        self.assertIn("did you mean `expect`?", gradescope.stderr)
        self.assertFalse((self.root / "gs" / "results.json").exists())


class ExitStatusTest(Classroom):
    """0: graded (failing students included); 1: the teacher's input is wrong
    or the run would grade nobody; 2: graded, but the results could not be
    written."""

    def test_each_status(self):
        self.spec("01_add.toml", spec())
        self.student("ana_hw.py", "def add(a, b):\n    return a * b\n")
        blocker = self.root / "a-file"
        blocker.write_text("")
        cases = [
            ([], 0, ""),
            (["--policy", "curvy"], 1, "unknown grading policy `curvy`"),
            (["--out", str(blocker / "report")], 2, f"tallyforge: error: cannot create {blocker / 'report'}"),
        ]
        for extra, status, message in cases:
            with self.subTest(status=status):
                result = self.grade(*extra)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    import unittest
    unittest.main()
