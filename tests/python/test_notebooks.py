"""Jupyter notebooks graded like the .py file their student would have
written: code cells in order as one module, IPython syntax inert, outputs
ignored, errors pointing at the cell and its line."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from homework import AREA_SPEC, ECHO_SPEC  # noqa: E402
from workspace import Workspace  # noqa: E402


def notebook(*cells):
    """A notebook of (cell type, source) pairs; code cells carry an output
    that grading must ignore."""
    return json.dumps({
        "cells": [{"cell_type": kind, "metadata": {}, "source": source,
                   **({"outputs": [{"output_type": "stream", "name": "stdout", "text": ["stale\n"]}],
                       "execution_count": 1} if kind == "code" else {})}
                  for kind, source in cells],
        "metadata": {}, "nbformat": 4, "nbformat_minor": 5})


AREA = ("code", ["def area(w, h):\n", "    return w * h\n"])


class NotebookTest(Workspace):
    def case(self, report, spec):
        [test] = [t for t in report["test_results"] if t["spec_name"] == spec]
        return test["cases"][0]

    def test_notebooks_are_graded_as_their_code_cells(self):
        # student -> (file name, content, expected status, expected actual
        # value or error text, with {path} for the student's file as named
        # relative to the submission)
        table = {
            "plain": ("hw1.ipynb", notebook(("markdown", "# Homework 1"), AREA), "passed", "2"),
            "magics": ("hw1.ipynb", notebook(
                ("code", "%matplotlib inline\n!pip install numpy\nfiles = !ls\nimport math\n"),
                ("code", "%%bash\nrm -rf /\n"),
                ("code", "%%time\nSCALE = 1 % 2\nif SCALE:\n    !echo \\\n        continued\n"
                         "    get_ipython().run_line_magic('load_ext', 'autoreload')\n"),
                ("code", 'NOTE = """\n%d is not a magic inside a string\n"""\n'
                         "def area(w, h):\n    return w * h * SCALE\n")), "passed", "2"),
            "exported": ("hw1.py", "get_ipython().run_line_magic('matplotlib', 'inline')\n"
                                   "get_ipython().system('pip install numpy')\n"
                                   "def area(w, h):\n    return w * h\n", "passed", "2"),
            "syntax": ("hw1.ipynb", notebook(AREA, ("markdown", "text"), ("code", "x = 1\ndef f(:\n    pass\n")),
                       "failed", 'SyntaxError:   File "{path}", cell 3, line 2\n    def f(:\n          ^\n'
                                 "SyntaxError: invalid syntax\n"),
            # A cell that raises ends only itself: the other cells run and
            # the case fails only when what it needs is missing.
            "crash": ("hw1.ipynb", notebook(AREA, ("code", "x = 1"), ("code", "def f():\n    return 1 / 0\nf()\n")),
                      "passed", "2"),
            "stray": ("hw1.ipynb", notebook(("code", "df.head()"), AREA), "passed", "2"),
            "needed": ("hw1.ipynb", notebook(("code", "def area(w, h):\n    return w * h * SCALE\n"),
                                             ("code", "SCALE = 1 / 0\n")),
                       "failed", "NameError: name 'SCALE' is not defined"),
            "broken": ("hw1.ipynb", '{"cells": [', "failed",
                       "NotebookError: Cannot read notebook {path}: not valid JSON "
                       "(Expecting value: line 1 column 12 (char 11))"),
            # A .py file whose name holds the task's wins over the notebook;
            # a .py file of another task does not.
            "both": ("hw1.ipynb", notebook(AREA), "failed", "0"),
            "other": ("hw1.ipynb", notebook(AREA), "passed", "2"),
        }
        self.student("both_hw1_old.py", "def area(w, h):\n    return 0\n")
        self.student("other_lab2.py", "def area(w, h):\n    return 0\n")
        for sid, (name, content, _, _) in table.items():
            self.student(f"{sid}_{name}", content)
        self.spec("area.toml", AREA_SPEC)
        reports = self.run_class()
        # Each cell that raised is a note on every case of the notebook.
        notes = {
            "crash": "Cell 3 of crash_hw1.ipynb raised ZeroDivisionError: division by zero (cell 3, line 2); "
                     "the cells after it still ran, and only what it would have defined is missing.",
            "stray": "Cell 1 of stray_hw1.ipynb raised NameError: name 'df' is not defined (cell 1, line 1); ",
            "needed": "Cell 2 of needed_hw1.ipynb raised ZeroDivisionError: division by zero (cell 2, line 1); ",
        }
        for sid, (name, _, status, actual) in table.items():
            with self.subTest(student=sid):
                case = self.case(reports[sid], "area")
                self.assertEqual((case["status"], case["actual"]),
                                 (status, actual.format(path=f"{sid}_{name}")))
                if sid in notes:
                    self.assertIn(notes[sid], case.get("note", ""))
                else:
                    self.assertNotIn("raised", case.get("note", ""))

    def test_a_raising_cell_is_a_note_on_the_chain_path_too(self):
        self.student("ana_hw1.ipynb", notebook(("code", "1 / 0"), AREA, ("code", "[][1]")))
        self.spec("area.toml", AREA_SPEC.replace('name = "unit"', 'name = "unit"\nfunction = "area"'))
        case = self.case(self.run_class()["ana"], "area")
        self.assertEqual((case["status"], case["actual"]), ("passed", "2"))
        self.assertIn("Cell 1 of ana_hw1.ipynb raised ZeroDivisionError: division by zero (cell 1, line 1);",
                      case["note"])
        self.assertIn("Cell 3 of ana_hw1.ipynb raised IndexError: list index out of range (cell 3, line 1);",
                      case["note"])

    def test_cell_notes_stay_with_the_notebook_in_a_shared_interpreter(self):
        self.student("ana_hw1.ipynb", notebook(("code", "1 / 0"), AREA))
        self.student("ana_calc.py", "def double(x):\n    return 2 * x\n")
        self.spec("area.toml", AREA_SPEC)
        self.spec("calc.toml", '[meta]\nname = "calc"\nfile = "calc.py"\nlanguage = "python"\n'
                               'function = "double"\n\n[[cases]]\nname = "two"\nargs = [1]\nexpect = 2\n')
        for isolation in ("case", "student"):
            with self.subTest(isolation=isolation):
                report = self.run_class(fast=True, isolation=isolation)["ana"]
                self.assertIn("Cell 1 of ana_hw1.ipynb raised", self.case(report, "area")["note"])
                calc = self.case(report, "calc")
                self.assertEqual(calc["status"], "passed")
                self.assertNotIn("note", calc)

    def test_a_notebook_runs_as_a_whole_program(self):
        self.student("good_extra.ipynb", notebook(("code", "%pip install nothing\ns = input()"),
                                                 ("code", "print(s + s)")))
        self.student("bad_extra.ipynb", notebook(("code", "s = input()"), ("code", "print(s)\nprint(s[5])")))
        self.spec("echo.toml", ECHO_SPEC)
        reports = self.run_class()
        self.assertEqual(self.case(reports["good"], "echo")["status"], "passed")
        bad = self.case(reports["bad"], "echo")
        self.assertEqual(bad["status"], "failed")
        # The student's file is named relative to the submission.
        self.assertIn('File "bad_extra.ipynb", cell 2, line 2, in <module>\n    print(s[5])\n', bad["traceback"])
        self.assertIn("IndexError: string index out of range", bad["traceback"])


if __name__ == "__main__":
    unittest.main()
