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



def descendants(root):
    """Pids of every process below `root`, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        kids = [pid for pid, ppid in parents.items() if ppid == parent]
        found += kids
        frontier += kids
    return found


def running(pid):
    """True while `pid` names a live process (a zombie counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False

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
             "tallyforge: error: unknown grading policy `curvy` (known: linear, sqrt, log, strict, none, points, auto)"),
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
        # Without namespaces, so the students' code can mark the host's folder.
        proc = subprocess.Popen([TALLYFORGE, "grade", str(self.subs), "--tests", str(self.tests), "--python", PYTHON,
                                 "--sandbox", "none"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 120
        while len(list(started.iterdir())) < 2 and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(list(started.iterdir())), 2, "the students' code never started")
        children = descendants(proc.pid)
        self.assertGreaterEqual(len(children), 2)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 130, err)
        self.assertEqual(out, "")
        self.assertIn("interrupted", err)
        # Nothing the run started is left.
        for pid in children:
            self.assertFalse(running(pid), f"process {pid} outlived the run")
