"""One scratch rule in every mode: each case starts with the student's
scratch as it was before the first case, with and without the jail, the
default way and the fast way."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _tallyforge as tf  # noqa: E402
from workspace import PYTHON, Workspace, without_times  # noqa: E402

# Appends one letter to a counter file (top level and nested), in the
# working directory, and returns what the files hold: "a" when the case
# started from a clean scratch, "ab", "abc"... when an earlier case's file
# was left behind.
COUNTER = """\
import pathlib
def count(_):
    pathlib.Path("state/deeper").mkdir(parents=True, exist_ok=True)
    seen = []
    for name in ("counter.txt", "state/deeper/counter.txt"):
        with open(name, "a+") as f:
            f.seek(0)
            text = f.read()
            letter = "abcdefgh"[len(text)]
            f.write(letter)
        seen.append(text + letter)
    return seen
"""

PROGRAM = """\
with open("counter.txt", "a+") as f:
    f.seek(0)
    text = f.read()
    f.write("x")
print(text + "x")
"""


class ScratchRuleTest(Workspace):
    def test_a_counter_file_reads_the_same_in_every_mode(self):
        self.student("alice_hw1.py", COUNTER)
        self.student("alice_prog.py", PROGRAM)
        cases = "".join(f'[[cases]]\nname = "c{i}"\nargs = [{i}]\nexpect = ["a", "a"]\n\n' for i in range(3))
        self.spec("a.toml", '[meta]\nname = "calls"\nfile = "hw1.py"\nlanguage = "python"\nfunction = "count"\n\n'
                  + textwrap.dedent("""\
                      [[setup]]
                      id = "before"
                      function = "count"
                      args = [0]

                      """) + cases)
        self.spec("b.toml", '[meta]\nname = "program"\nfile = "prog.py"\nlanguage = "python"\n\n'
                  + "".join(f'[[cases]]\nname = "p{i}"\nexpected_stdout = "x\\n"\n\n' for i in range(3)))
        # One chain child for all of its cases: they share its directory,
        # and a chain after the other specifications starts clean.
        self.spec("c.toml", '[meta]\nname = "chain"\nfile = "hw1.py"\nlanguage = "python"\nfunction = "count"\n\n'
                  + "".join(f'[[cases]]\nname = "k{i}"\nfunction = "count"\nargs = [{i}]\n\n' for i in range(2)))
        reports = {}
        for sandbox in ("auto", "none"):
            for fast in (False, True):
                reports[sandbox, fast] = without_times(
                    tf.run([str(self.subs)], str(self.tests), python=PYTHON, sandbox=sandbox, fast=fast))
        first = reports["none", False]
        results = {t["spec_name"]: t["cases"] for t in first["alice"]["test_results"]}
        self.assertEqual([c["status"] for c in results["calls"]], ["passed"] * 3)
        self.assertEqual([c["status"] for c in results["program"]], ["passed"] * 3)
        self.assertEqual([c["actual"] for c in results["chain"]], ['["a","a"]', '["ab","ab"]'])
        self.maxDiff = None
        for mode, report in reports.items():
            with self.subTest(sandbox=mode[0], fast=mode[1]):
                self.assertEqual(report, first)


if __name__ == "__main__":
    unittest.main()
