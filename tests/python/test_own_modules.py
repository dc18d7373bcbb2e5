"""A student's own modules import as they would on the student's machine:
`import helper` in hw1.py finds the student's helper.py (alice_helper.py in
a flat submission folder), on every path, whatever `allowed_imports` says;
the import allow-list still applies inside the student's own modules, and a
student's file never shadows a standard module."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import Workspace  # noqa: E402

SPECS = {
    "call.toml": """\
        [meta]
        name = "call"
        file = "hw1.py"
        language = "python"
        function = "f"

        [[cases]]
        name = "own module"
        args = [3]
        expect = [6, "mine"]
        """,
    "program.toml": """\
        [meta]
        name = "program"
        file = "prog.py"
        language = "python"

        [[cases]]
        name = "own module"
        expected_stdout = "6 mine\\n"
        """,
    "chain.toml": """\
        [meta]
        name = "chain"
        file = "hw1.py"
        language = "python"
        function = "f"

        [[cases]]
        name = "own module"
        function = "f"
        args = [3]
        expect = [6, "mine"]

        [[cases]]
        name = "standard module first"
        function = "rolls"
        expect = true
        """,
    "guarded.toml": """\
        [meta]
        name = "guarded"
        file = "hw2.py"
        language = "python"
        function = "g"

        [[cases]]
        name = "own module importing os"
        expect_error = "ImportError"
        """,
}


class OwnModulesTest(Workspace):
    def test_a_students_own_files_import_by_their_own_names(self):
        for sid, word in (("alice", "mine"), ("bob", "bobs")):
            self.student(f"{sid}_hw1.py", "import helper\nimport random\n"
                                          "def f(x):\n    return [helper.twice(x), helper.WORD]\n"
                                          "def rolls():\n    return 0 <= random.random() < 1\n")
            self.student(f"{sid}_helper.py", f"WORD = {word!r}\ndef twice(x):\n    return 2 * x\n")
            self.student(f"{sid}_prog.py", "import helper\nprint(helper.twice(3), helper.WORD)\n")
            # Not the standard module: found after it, so never imported.
            self.student(f"{sid}_random.py", "raise RuntimeError('shadowed the standard random')\n")
            self.student(f"{sid}_hw2.py", "import sneaky\ndef g():\n    return sneaky.ls()\n")
            self.student(f"{sid}_sneaky.py", "import os\ndef ls():\n    return os.listdir('/')\n")
        for name, text in SPECS.items():
            self.spec(name, textwrap.dedent(text))
        for sandbox in ("auto", "none"):
            reports = self.run_class(sandbox=sandbox)
            for sid, word in (("alice", "mine"), ("bob", "bobs")):
                with self.subTest(sandbox=sandbox, student=sid):
                    results = {t["spec_name"]: t["cases"] for t in reports[sid]["test_results"]}
                    outcome = {spec: [(c["status"], c["actual"]) for c in cases] for spec, cases in results.items()}
                    self.assertEqual(outcome, {
                        "call": [("passed" if sid == "alice" else "failed", f'[6,"{word}"]')],
                        "program": [("passed" if sid == "alice" else "failed", f"6 {word}\n")],
                        "chain": [("passed" if sid == "alice" else "failed", f'[6,"{word}"]'),
                                  ("passed", "true")],
                        "guarded": [("passed", "ImportError: Module 'os' is not allowed in student code")],
                    })


if __name__ == "__main__":
    unittest.main()
