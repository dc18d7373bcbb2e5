"""The reference solution runs first: once per run, on its specification's
fixed cases and on every generated case, before any student. A reference
that raises, times out or fails its own fixed case, or an oracle that gives
no value, stops the run with the reason (and the reference's traceback);
no student is graded against a missing expected value. A run without
students starts nothing."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _tallyforge as tf  # noqa: E402
from workspace import PYTHON, Workspace  # noqa: E402

FIXED_CASES = """\
[[cases]]
name = "two"
args = [1]
expect = 2

[[cases]]
name = "four"
args = [2]
expect = 4
"""


def spec_text(oracle, fixed=FIXED_CASES, count=5):
    """A spec of `double` with the fixed cases and `count` generated ones
    whose oracle table is `oracle`."""
    return textwrap.dedent(f"""\
        [meta]
        name = "double"
        file = "hw1.py"
        language = "python"
        function = "double"

        """) + fixed + textwrap.dedent(f"""
        [[cases]]
        name = "random"
        [cases.parametrize]
        count = {count}
        seed = 3
        args = {{ n = "int(0, 9)" }}
        [cases.parametrize.oracle]
        {oracle}
        """)


class ReferenceFirstTest(Workspace):
    def setUp(self):
        super().setUp()
        # A student whose loading leaves a mark: no student may start before
        # the reference has been vetted.
        self.marker = self.root / "student_ran"
        self.student("alice_hw1.py", f"open({str(self.marker)!r}, 'a').close()\ndef double(n):\n    return n + n\n")

    def reference(self, source):
        path = self.tests / "solution.py"
        path.write_text(textwrap.dedent(source))
        return f'reference = "{path}"'

    def run_error(self, **kwargs):
        with self.assertRaises(RuntimeError) as caught:
            tf.run([str(self.subs)], str(self.tests), python=PYTHON, sandbox="none", **kwargs)
        self.assertFalse(self.marker.exists(), "a student ran before the reference was vetted")
        return str(caught.exception)

    def test_a_failing_reference_stops_the_run_with_its_traceback(self):
        rows = [
            ("raises while loading",
             "import json\nraise ValueError('broken on purpose')\ndef double(n):\n    return 2 * n\n",
             {},
             ["reference solution ", " fails case `two` of spec double: ValueError: broken on purpose",
              "Traceback (most recent call last):", 'solution.py", line 2, in <module>']),
            ("raises in a call",
             "def double(n):\n    return helper(n)\ndef helper(n):\n    raise KeyError(n)\n",
             {},
             [" fails case `two` of spec double: KeyError: 1",
              'solution.py", line 2, in double', 'solution.py", line 4, in helper']),
            ("fails its own fixed case",
             "def double(n):\n    return 2 * n if n != 2 else 5\n",
             {},
             [" fails case `four` of spec double: expected 4, got 5"]),
            ("times out on a fixed case",
             "import time\ndef double(n):\n    time.sleep(30)\n",
             {"timeout": 1},
             [" fails case `two` of spec double: Timed out after 1s"]),
            ("raises for a generated case",
             "def double(n):\n    if n > 2:\n        raise ArithmeticError(f'no {n}')\n    return 2 * n\n",
             {},
             [" gives no value for generated case `random [1]` of spec double: ArithmeticError: no ",
              'solution.py", line 3, in double']),
            ("returns what no JSON holds for a generated case",
             "def double(n):\n    return float('nan') if n > 2 else 2 * n\n",
             {},
             [" gives no value for generated case `random [1]` of spec double: Failed to parse helper output"]),
        ]
        for label, source, kwargs, wanted in rows:
            with self.subTest(label):
                self.spec("s.toml", spec_text(self.reference(source)))
                message = self.run_error(**kwargs)
                for piece in wanted:
                    self.assertIn(piece, message)
        # The traceback starts at the reference's own file: no harness frame.
        self.assertNotIn("_tf_", message)

    def test_an_oracle_expression_that_fails_stops_the_run(self):
        self.spec("s.toml", spec_text('rhai = "if n > 2 { throw \\"no\\" } n * 2"'))
        self.assertIn("the oracle gives no value for generated case `random [1]` of spec double", self.run_error())

    def test_a_sound_reference_runs_once_and_grades_the_class(self):
        counter = self.root / "reference_calls"
        source = f"def double(n):\n    with open({str(counter)!r}, 'a') as f:\n        f.write('x')\n    return 2 * n\n"
        self.spec("s.toml", spec_text(self.reference(source)))
        self.student("bob_hw1.py", "def double(n):\n    return 2\n")
        reports = tf.run([str(self.subs)], str(self.tests), python=PYTHON, sandbox="none")
        statuses = {sid: [c["status"] for c in r["test_results"][0]["cases"]] for sid, r in reports.items()}
        self.assertEqual(statuses["alice"], ["passed"] * 7)
        self.assertEqual(statuses["bob"][:2], ["passed", "failed"])
        # Two fixed cases and five generated ones, once for the whole class.
        self.assertEqual(counter.read_text(), "x" * 7)

    def test_a_run_without_students_starts_nothing_not_even_the_reference(self):
        ran = self.root / "reference_ran"
        source = f"open({str(ran)!r}, 'w').close()\ndef double(n):\n    return 2 * n\n"
        self.spec("s.toml", spec_text(self.reference(source)))
        for entry in (tf.run, tf.grade):
            with self.subTest(entry.__name__):
                self.assertEqual(len(entry([], str(self.tests), python=PYTHON, sandbox="none")), 0)
                self.assertFalse(ran.exists())


if __name__ == "__main__":
    unittest.main()
