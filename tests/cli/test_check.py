"""`tallyforge check`: a table of broken specifications, each with the exact
message it must produce, and --reference catching a wrong expected value."""

import textwrap

from classroom import Classroom, PYTHON

META = """
[meta]
name = "t"
file = "hw.py"
language = "python"
function = "f"
"""

# (file name, specification text, the errors check prints before its count;
# "{tests}" stands for the tests folder). Warnings are tested with the
# grading run in test_teacher_mistakes.py.
BROKEN = [
    ("02_mean.toml", META + """
[[cases]]
name = "a"
expect = 1
[[cases]]
name = "b"
expect = 2
[[cases]]
name = "c"
expected = 3
""", ["unknown key `expected` in case 3 of 02_mean.toml; did you mean `expect`?"]),
    ("x.toml", "cases = []\n" + META.replace('function = "f"', 'functon = "f"'),
     ["unknown key `functon` in [meta] of x.toml; did you mean `function`?"]),
    ("x.toml", "cases = []\n" + META + "[lint]\ncommand = \"echo {file}\"\nmax_warning = 3\n",
     ["unknown key `max_warning` in [lint] of x.toml; did you mean `max_warnings`?"]),
    ("x.toml", "cases = []\nsurprise = 1\nabc = 2\n" + META,  # reported in file order
     ["unknown key `surprise` at the top level of x.toml", "unknown key `abc` at the top level of x.toml"]),
    ("x.toml", META + '[[cases]]\nname = "a"\ncheck = "aprox"\n',
     ["unknown checker `aprox` in case 1 of x.toml; did you mean `approx`?"]),
    ("x.toml", META + '[[cases]]\nname = "a"\ncheck = { builtin = "sorted_desc", tolerence = 1 }\n',
     ["unknown key `tolerence` in the check table of case 1 of x.toml; did you mean `tolerance`?",
      "unknown checker `sorted_desc` in the check table of case 1 of x.toml"]),
    ("x.toml", META + '[[cases]]\nname = "a"\ncheck = { python = "checkers/none.py" }\n',
     ["missing checker script `checkers/none.py` in the check table of case 1 of x.toml "
      "(looked for {tests}/checkers/none.py beside the specification, then in the current folder)"]),
    ("x.toml", META + '[[cases]]\nname = "a"\ntimeout = 0\n',
     ["zero timeout in case 1 of x.toml: the case could never finish"]),
    ("x.toml", META + """
[[cases]]
name = "r"
[cases.parametrize]
count = 2
args = { n = "int(1, )", xs = "list(int(0, 9), 3)" }
[cases.parametrize.oracle]
reference = "nowhere/ref.py"
check = "exactly"
""", ["generator expression `int(1, )` for `n` in the parametrize table of case 1 of x.toml does not parse: "
      "cannot parse integer from empty string",
      "generator expression `list(int(0, 9), 3)` for `xs` in the parametrize table of case 1 of x.toml "
      "does not parse: list needs (generator, min, max)",
      "missing reference `nowhere/ref.py` in the oracle table of case 1 of x.toml "
      "(looked for {tests}/nowhere/ref.py beside the specification, then in the current folder)",
      "unknown checker `exactly` in the oracle table of case 1 of x.toml; did you mean `exact`?"]),
    ("x.toml", "cases = []\n" + META.replace('function = "f"', 'function = "f"\nimports = ["lib/helpers.py"]') + """
[[setup]]
id = "data"
file = "setup/make.py"
""", ["missing teacher module `lib/helpers.py` in [meta] of x.toml "
      "(looked for {tests}/lib/helpers.py, beside the specification)",
      "missing setup script `setup/make.py` in setup step 1 of x.toml "
      "(looked for {tests}/setup/make.py beside the specification, then in the current folder)"]),
    ("x.toml", "cases = []\n" + META + "[lint]\ncommand = \"no-such-linter-tf {file}\"\n",
     ["lint program `no-such-linter-tf` in [lint] of x.toml is not installed (not found on PATH); "
      "install it or change `command`"]),
    ("x.toml", "cases = []\n" + META.replace('function = "f"', 'function = "f"\npoints = "ten"'),
     ["`points` in [meta] of x.toml must be a non-negative number"]),
    ("x.toml", META + '[[cases]]\nname = "a"\nhidden = "yes"\n',
     ["`hidden` in case 1 of x.toml must be true or false"]),
    ("x.toml", META.replace('function = "f"', 'function = "f"\npoints = 3') +
     '[[cases]]\nname = "a"\npoints = 2\n[[cases]]\nname = "b"\npoints = 2\n[[cases]]\nname = "c"\n',
     ["case points in x.toml add up to 4, more than the `points` of [meta] (3)"]),
    ("x.toml", META + '[[cases]]\nname = "a"\ncheck = { rhai = "result == " }\n',
     ["Rhai expression in the check table of case 1 of x.toml does not parse: "
      "Syntax error: Script is incomplete (line 1, position 11)"]),
    ("x.toml", "cases = []\n" + META.replace('file = "hw.py"\n', ""),
     [None]),  # the loader's own message: checked below
]


class CheckTableTest(Classroom):
    def test_each_broken_specification_gets_its_message(self):
        for name, text, lines in BROKEN:
            with self.subTest(lines[0] or "schema error"):
                for old in self.tests.iterdir():
                    old.unlink()
                (self.tests / name).write_text(text)
                result = self.tool("check", "--tests", str(self.tests))
                self.assertEqual(result.returncode, 1, result.stdout)
                out = [line for line in result.stdout.splitlines() if not line.startswith("warning: ")]
                if lines == [None]:
                    self.assertTrue(out[0].startswith(f"TOML parse error in {self.tests / name}: "), out)
                    self.assertIn("missing field `file`", result.stdout)
                    continue
                count = len(lines)
                expected = [line.format(tests=self.tests) for line in lines]
                self.assertEqual(out[:-1], expected)
                self.assertTrue(out[-1].startswith(f"{count} problem{'s' if count > 1 else ''} found"), out[-1])

    def test_a_clean_directory_passes_and_policy_names_are_checked(self):
        self.spec("a.toml", META + '[[cases]]\nname = "a"\nargs = [1]\nexpect = 1\npoints = 2\nhidden = true\n')
        result = self.tool("check", "--tests", str(self.tests))
        self.assertEqual((result.returncode, result.stdout), (0, "no problems found\n"))
        result = self.tool("check", "--tests", str(self.tests), "--policy", "Linear")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines()[0],
                         "unknown grading policy `Linear`; did you mean `linear`? "
                         "(known: linear, sqrt, log, strict, none, points, auto)")

    def test_warnings_follow_errors_and_alone_pass(self):
        no_expect = META + '[[cases]]\nname = "a"\nargs = [1]\n'
        self.spec("a.toml", no_expect)
        warning = ("warning: no `expect` in case 1 of a.toml: the case passes only when the function returns None; "
                   "add `expect`, `expect_error` or a `check` that needs no expected value")
        result = self.tool("check", "--tests", str(self.tests))
        self.assertEqual((result.returncode, result.stdout.splitlines()), (0, [warning, "no problems found, 1 warning"]))
        self.spec("b.toml", no_expect.replace('args = [1]', 'args = [1]\ncheck = "aprox"'))
        result = self.tool("check", "--tests", str(self.tests))
        self.assertEqual((result.returncode, result.stdout.splitlines()),
                         (1, ["unknown checker `aprox` in case 1 of b.toml; did you mean `approx`?", warning,
                              "1 problem found, 1 warning"]))

    def test_a_missing_tests_folder_is_an_error(self):
        result = self.tool("check", "--tests", str(self.root / "nope"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"tallyforge: error: not a directory: {self.root / 'nope'}\n")


class CheckReferenceTest(Classroom):
    def setUp(self):
        super().setUp()
        self.reference = self.root / "solution"
        self.reference.mkdir()
        (self.reference / "hw.py").write_text("def double(n):\n    return 2 * n\n")

    def spec_with_expect(self, value):
        self.spec("01_double.toml", f"""
            [meta]
            name = "double"
            file = "hw.py"
            language = "python"
            function = "double"

            [[cases]]
            name = "three"
            args = [3]
            expect = {value}

            [[cases]]
            name = "zero"
            args = [0]
            expect = 0
        """)

    def check_reference(self, reference):
        return self.tool("check", "--tests", str(self.tests), "--reference", str(reference), "--python", PYTHON)

    def test_a_wrong_expected_value_is_caught(self):
        self.spec_with_expect(7)
        result = self.check_reference(self.reference)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout.splitlines(),
                         ["reference fails case `three` of 01_double.toml: expected 7, got 6", "1 problem found"])

    def test_a_right_specification_passes_with_a_file_or_a_folder(self):
        self.spec_with_expect(6)
        for reference in (self.reference, self.reference / "hw.py"):
            with self.subTest(reference=reference.name):
                result = self.check_reference(reference)
                self.assertEqual((result.returncode, result.stdout), (0, "no problems found\n"), result.stderr)
