"""run() and grade() with no student start nothing: not the reference
solution, not the interpreter, whatever is wrong with either."""

import pathlib
import tempfile
import unittest

import _tallyforge as tf

SPEC = """\
[meta]
name = "add"
file = "hw.py"
language = "python"
function = "add"

[[cases]]
name = "r"
[cases.parametrize]
count = 2
args = { a = "int(0, 9)", b = "int(0, 9)" }
[cases.parametrize.oracle]
reference = "hw_ref.py"
"""


class NothingToGradeTest(unittest.TestCase):
    def test_no_student_starts_neither_reference_nor_interpreter(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            (root / "tests").mkdir()
            (root / "subs").mkdir()
            (root / "tests" / "01_add.toml").write_text(SPEC)
            # Run, the reference would stop the run and the interpreter would
            # not even start.
            (root / "tests" / "hw_ref.py").write_text("def add(a, b):\n    raise ValueError('not done')\n")
            for submissions in ([], [str(root / "subs")]):
                with self.subTest(submissions=submissions):
                    self.assertEqual(tf.run(submissions, str(root / "tests"), python="python9-tf"), {})
                    self.assertEqual(tf.grade(submissions, str(root / "tests"), python="python9-tf"), [])
            # With a student, both are started and their faults reported.
            (root / "subs" / "ana_hw.py").write_text("def add(a, b):\n    return a + b\n")
            with self.assertRaisesRegex(RuntimeError, "python9-tf"):
                tf.run([str(root / "subs")], str(root / "tests"), python="python9-tf")


if __name__ == "__main__":
    unittest.main()
