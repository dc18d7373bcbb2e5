"""The program as a whole: --version, --help, option validation, exit
statuses and Ctrl-C."""

import os
import signal
import subprocess
import time

from classroom import Classroom, PYTHON, TALLYFORGE

SLOW_SPEC = """
    [meta]
    name = "slow"
    file = "hw.py"
    language = "python"
    function = "wait"

    [[cases]]
    name = "waits"
    args = []
    expect = 1
    timeout = 120
"""


class OptionsTest(Classroom):
    def test_version_and_help_on_every_subcommand(self):
        result = self.tool("--version")
        self.assertEqual((result.returncode, result.stdout), (0, "tallyforge 0.1.0\n"))
        for sub in ["grade", "check", "discover", "gradescope"]:
            with self.subTest(sub):
                result = self.tool(sub, "--help")
                self.assertEqual(result.returncode, 0)
                self.assertIn("Usage:", result.stdout)
                self.assertIn(f"tallyforge {sub}", result.stdout)

    def test_wrong_arguments_exit_1_with_a_message(self):
        self.spec("a.toml", 'cases = []\n[meta]\nname = "a"\nfile = "hw.py"\nlanguage = "python"\n')
        cases = [
            (["grade", str(self.subs)], "--tests is required"),
            (["grade", str(self.subs), "--tests", str(self.tests), "--sandbox", "docker"], "docker"),
            (["grade", str(self.subs), "--tests", str(self.tests), "--timeout", "0"],
             "tallyforge: error: --timeout must be at least 1 second"),
            (["grade", str(self.subs), "--tests", str(self.tests), "--policy", "curvy"],
             "tallyforge: error: unknown grading policy `curvy` (known: linear, sqrt, log, strict, none)"),
            (["grade", str(self.root / "nope"), "--tests", str(self.tests)],
             f"tallyforge: error: not a directory: {self.root / 'nope'}"),
            (["frobnicate"], "A subcommand is required"),
        ]
        for args, message in cases:
            with self.subTest(args=args[:1] + args[2:]):
                result = self.tool(*args)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)

    def test_sandbox_and_fast_values_are_accepted(self):
        self.spec("a.toml", 'cases = []\n[meta]\nname = "a"\nfile = "hw.py"\nlanguage = "python"\n')
        self.student("alice_hw.py", "x = 1\n")
        for extra in (["--sandbox", "namespaces", "--fast"], ["--sandbox", "none", "--no-fast"], ["--sandbox", "auto"]):
            with self.subTest(extra=extra):
                result = self.grade(*extra)
                self.assertEqual(result.returncode, 0, result.stderr)


class InterruptTest(Classroom):
    def test_ctrl_c_exits_130_and_leaves_no_process_behind(self):
        started = self.root / "started"
        started.mkdir()
        for student in ["alice", "bob"]:
            # Each student's code marks that it runs, then sleeps far past the test.
            self.student(f"{student}_hw.py", f"""
                import time
                def wait():
                    open({str(started / student)!r}, "w").close()
                    time.sleep(600)
            """)
        self.spec("a.toml", SLOW_SPEC)
        proc = subprocess.Popen([TALLYFORGE, "grade", str(self.subs), "--tests", str(self.tests), "--python", PYTHON],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 120
        while len(list(started.iterdir())) < 2 and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(list(started.iterdir())), 2, "the students' code never started")
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(out, "")
        self.assertIn("interrupted", err)
        # Nothing still runs a student's file.
        leftover = subprocess.run(["pgrep", "-f", str(self.subs)], capture_output=True, text=True).stdout
        self.assertEqual(leftover.strip(), "")
