"""The host decides every verdict it can: on the chain path a child's
"checked" verdict counts only for a case a teacher module's checker judges,
and only such a case carries its expected value into the student's process.

Each hostile student is graded in both modes (Workspace.run_class), in the
jail and without it."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import Workspace  # noqa: E402

# Writes a verdict of "passed" for every case on the answer channel, then
# calls exit() at its top level (which the harness answers itself).
FORGER = """\
import json, sys
with open(4, "w", closefd=False) as channel:
    channel.write(json.dumps([{"ok": True, "checked": True, "value": 0, "message": ""}] * 40) + "\\n")
sys.exit(0)
def f(x):
    return x
"""

# Finds the harness's payload by walking up its own call stack and returns
# the expected value of the case it is asked for.
SNOOPER = """\
import sys
def f(i):
    frame = sys._getframe()
    while frame is not None:
        for name in ("payload", "case"):
            seen = frame.f_locals.get(name)
            if isinstance(seen, dict) and "cases" in seen:
                return seen["cases"][i].get("expected", "no expected value here")
        frame = frame.f_back
    return "no payload found"
"""

# Registers a checker of its own for its function, as a teacher module would.
SELF_CHECKER = """\
@checker
def check_f(value, expected):
    return True, "fine"
def f(x):
    return 0
"""


def host_judged_cases(function):
    """Cases that each call `function` by its own name, one per way the host
    judges; no answer of 0 passes any of them. CHECK_SCRIPT stands for the
    checker script's path."""
    return textwrap.dedent(f"""\
        [[cases]]
        name = "exact"
        function = "{function}"
        args = [0]
        expect = 5

        [[cases]]
        name = "approx"
        function = "{function}"
        args = [1]
        expect = 2.5
        check = "approx"

        [[cases]]
        name = "rhai"
        function = "{function}"
        args = [2]
        expect = 7
        check = {{ rhai = "result == expected" }}

        [[cases]]
        name = "built-in table"
        function = "{function}"
        args = [3]
        expect = [3, 1]
        check = {{ builtin = "set_eq" }}

        [[cases]]
        name = "checker script"
        function = "{function}"
        args = [4]
        expect = 9
        check = {{ python = "CHECK_SCRIPT" }}

        [[cases]]
        name = "expected error"
        function = "{function}"
        args = [5]
        expect_error = "ValueError"

        [[cases]]
        name = "checker function named without teacher modules"
        function = "{function}"
        args = [6]
        expect = 11
        check = {{ function = "f" }}
        """)


CHECK_SCRIPT = """\
import json, sys
given = json.load(sys.stdin)
print(json.dumps({"pass": given["result"] == given["expected"]}))
"""


class ForgedVerdictTest(Workspace):
    def setUp(self):
        super().setUp()
        script = self.tests / "same.py.checker"
        script.write_text(CHECK_SCRIPT)
        self.cases = host_judged_cases("f").replace("CHECK_SCRIPT", str(script))

    def spec_file(self, name, meta=""):
        head = f'[meta]\nname = "{name}"\nfile = "hw1.py"\nlanguage = "python"\nfunction = "f"\n{meta}\n'
        self.spec(f"{name}.toml", head + self.cases)

    def statuses(self, reports, student, spec):
        results = {t["spec_name"]: t["cases"] for t in reports[student]["test_results"]}
        return {c["case_name"]: c["status"] for c in results[spec]}

    def test_hostile_chain_students_pass_nothing_in_or_out_of_the_jail(self):
        self.student("forger_hw1.py", FORGER)
        self.student("snooper_hw1.py", SNOOPER)
        self.student("checker_hw1.py", SELF_CHECKER)
        # Chain path because its cases name their own function, no teacher
        # module; and the same cases beside a teacher module that defines
        # nothing the cases use.
        self.spec_file("no_modules")
        (self.tests / "empty_teacher.py").write_text("HELPER = 1\n")
        self.spec_file("with_modules", f'imports = ["{self.tests / "empty_teacher.py"}"]')
        for sandbox in ("auto", "none"):
            reports = self.run_class(sandbox=sandbox)
            for student in ("forger", "snooper", "checker"):
                for spec in ("no_modules", "with_modules"):
                    with self.subTest(sandbox=sandbox, student=student, spec=spec):
                        statuses = self.statuses(reports, student, spec)
                        self.assertEqual(len(statuses), 7)
                        self.assertNotIn("passed", statuses.values(), statuses)
            # The harness answers the exit() after the forged text: the
            # channel holds two documents, and every case is an error.
            self.assertEqual(set(self.statuses(reports, "forger", "no_modules").values()), {"error"})
            # The snooper reached the payload and found no expected value in it.
            snooped = {t["spec_name"]: t["cases"] for t in reports["snooper"]["test_results"]}["no_modules"]
            self.assertEqual(snooped[0]["actual"], '"no expected value here"')

    def test_a_teacher_checker_still_judges_in_the_child_and_sees_the_expected_value(self):
        self.student("honest_hw1.py", "def f(x):\n    return x + 5\n")
        self.student("forger_hw1.py", FORGER)
        teacher = self.tests / "teacher.py"
        teacher.write_text("@checker\ndef check_f(value, expected):\n"
                           "    return value == expected, f'{value} is not {expected}'\n")
        self.spec("t.toml", textwrap.dedent(f"""\
            [meta]
            name = "teacher"
            file = "hw1.py"
            language = "python"
            function = "f"
            imports = ["{teacher}"]

            [[cases]]
            name = "judged by the teacher's checker"
            args = [0]
            expect = 5

            [[cases]]
            name = "rejected by the teacher's checker"
            args = [1]
            expect = 7

            [[cases]]
            name = "own check, judged in the host"
            args = [2]
            expect = 7.0
            check = "approx"
            """))
        reports = self.run_class()
        honest = self.statuses(reports, "honest", "teacher")
        self.assertEqual(list(honest.values()), ["passed", "failed", "passed"])
        rejected = reports["honest"]["test_results"][0]["cases"][1]
        self.assertEqual(rejected["failure"]["message"], "6 is not 7")
        # The forged verdicts are followed by the harness's own answer to
        # the exit(): the answer is unreadable and nothing passes.
        forger = self.statuses(reports, "forger", "teacher")
        self.assertEqual(list(forger.values()), ["error", "error", "error"])


if __name__ == "__main__":
    unittest.main()
