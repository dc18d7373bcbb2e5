"""check(tests, reference) grades the reference as `tallyforge check
--reference` does: its fixed cases and the oracle's generated inputs run,
and every case it fails is an error in the returned list."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import _tallyforge as tf

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)
TALLYFORGE = os.environ.get("TF_TALLYFORGE")

SPEC = """\
[meta]
name = "add"
file = "hw.py"
language = "python"
function = "add"

[[cases]]
name = "two and three"
args = [2, 3]
expect = 5

[[cases]]
name = "generated"
[cases.parametrize]
count = 3
args = {{ a = "int(0, 9)", b = "int(0, 9)" }}
[cases.parametrize.oracle]
{oracle}
"""

RIGHT = "def add(a, b):\n    return a + b\n"


class CheckReferenceTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._tmp.name)
        (self.root / "tests").mkdir()
        (self.root / "solution").mkdir()

    def tearDown(self):
        self._tmp.cleanup()

    def check(self, spec, solution):
        (self.root / "tests" / "01_add.toml").write_text(spec)
        (self.root / "solution" / "hw.py").write_text(solution)
        return tf.check(str(self.root / "tests"), str(self.root / "solution"), python=PYTHON)

    def test_the_reference_is_graded_on_fixed_and_generated_cases(self):
        rhai_oracle = 'rhai = "a + b + 1"'
        right_oracle = rhai_oracle.replace(" + 1", "")
        # label -> (specification, messages of the errors)
        table = {
            "passes": (SPEC.format(oracle=right_oracle), []),
            "fails a fixed case": (SPEC.format(oracle=right_oracle).replace("expect = 5", "expect = 6"),
                                   ["reference fails case `two and three` of 01_add.toml: expected 6, got 5"]),
            "fails every generated case": (SPEC.format(oracle=rhai_oracle), [
                f"reference fails case `generated [{i}]` of 01_add.toml: expected " for i in range(3)]),
        }
        for label, (spec, messages) in table.items():
            with self.subTest(label):
                found = self.check(spec, RIGHT)
                errors = [f for f in found if f["severity"] == "error"]
                self.assertEqual(len(errors), len(messages), found)
                for error, message in zip(errors, messages):
                    self.assertTrue(error["message"].startswith(message), error)
                    self.assertEqual(error["file"], "01_add.toml")
                    self.assertTrue(error["case"] and error["message"].find(error["case"]) > 0, error)

    def test_a_reference_that_raises_is_an_error_naming_it(self):
        oracle = 'reference = "../solution/hw.py"'
        found = self.check(SPEC.format(oracle=oracle), "def add(a, b):\n    raise ValueError('not done')\n")
        errors = [f["message"] for f in found if f["severity"] == "error"]
        self.assertTrue(errors, found)
        self.assertTrue(any("not done" in m for m in errors), errors)

    @unittest.skipUnless(TALLYFORGE, "needs the tallyforge binary (TF_TALLYFORGE)")
    def test_the_command_line_finds_the_same_errors(self):
        spec = SPEC.format(oracle='rhai = "a + b + 1"')
        solution = "def add(a, b):\n    return a * b\n"
        found = self.check(spec, solution)
        printed = subprocess.run([TALLYFORGE, "check", "--tests", str(self.root / "tests"), "--reference",
                                  str(self.root / "solution"), "--python", PYTHON],
                                 capture_output=True, text=True, timeout=300)
        self.assertEqual(printed.returncode, 1, printed.stderr)
        errors = [f["message"] for f in found if f["severity"] == "error"]
        self.assertEqual(len(errors), 4, found)
        for message in errors:
            self.assertIn(message + "\n", printed.stdout)


if __name__ == "__main__":
    unittest.main()
