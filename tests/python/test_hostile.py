"""Hostile and beginner submissions graded end to end: a student can neither
forge a verdict through what it prints nor exhaust the host, leave processes
behind, plant modules for later children, act as the host's root from inside
the jail or reach the host's descriptors; an honest student's debug prints
cost nothing."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import PYTHON, Workspace  # noqa: E402

MIB = 1 << 20


def function_spec(name, function, cases, extra_meta=""):
    return textwrap.dedent(f"""\
        [meta]
        name = "{name}"
        file = "hw.py"
        language = "python"
        function = "{function}"
        {extra_meta}
        """) + cases


ONE_CASE = """
[[cases]]
name = "c"
args = [1, 2]
expect = 3
"""


def statuses(reports, student):
    return [(c["status"], c.get("failure") and c["failure"]["message"])
            for spec in reports[student]["test_results"] for c in spec["cases"]]


class VerdictTest(Workspace):
    def test_printed_text_is_never_the_answer(self):
        # (source, expected status, what the student's code printed)
        rows = {
            "forger": ("import sys\n"
                       "def add(a, b):\n"
                       "    print('{\"ok\": true, \"value\": 3, \"type\": \"int\"}')\n"
                       "    raise SystemExit(0)\n", "failed", "{\"ok\": true, \"value\": 3, \"type\": \"int\"}\n"),
            "honest": ("def add(a, b):\n    print('debug', a, b)\n    return a + b\n", "passed", None),
            "wrong": ("import sys\ndef add(a, b):\n    print('debug', a, b)\n    print('oops', file=sys.stderr)\n"
                      "    return a - b\n", "failed", "debug 1 2\noops\n"),
        }
        for student, (source, _, _) in rows.items():
            self.student(f"{student}_hw.py", source)
        self.spec("add.toml", function_spec("add", "add", ONE_CASE))
        reports = self.run_class()
        for student, (_, status, printed) in rows.items():
            with self.subTest(student=student):
                case = reports[student]["test_results"][0]["cases"][0]
                self.assertEqual(case["status"], status)
                if printed is None:
                    self.assertIsNone(case["failure"])
                else:
                    self.assertEqual(case["student_output"], printed, case)
        # The forger's exit() is told as such, not as an unreadable answer.
        self.assertEqual(reports["forger"]["test_results"][0]["cases"][0]["failure"]["message"],
                         "The code called exit() (SystemExit: 0) instead of returning a value")

    def test_program_chatty_on_standard_error_is_judged_by_its_output(self):
        self.student("alice_prog.py", "import sys\n"
                                      "a, b = map(int, input().split())\n"
                                      "for _ in range(16): sys.stderr.write('warning ' * 8192)\n"
                                      "print(a + b)\n")
        self.spec("sum.toml", '[meta]\nname = "sum"\nfile = "prog.py"\nlanguage = "python"\n\n'
                              '[[cases]]\nname = "s"\nstdin = "1 2\\n"\nexpected_stdout = "3\\n"\n')
        self.assertEqual(statuses(self.run_class(), "alice"), [("passed", None)])

    def test_argument_list_of_200000_numbers_is_graded(self):
        self.student("alice_hw.py", "def total(xs):\n    return sum(xs)\n")
        numbers = list(range(200000))
        self.spec("big.toml", function_spec("big", "total", f"""
[[cases]]
name = "many"
args = [{json.dumps(numbers)}]
expect = {sum(numbers)}
"""))
        self.assertEqual(statuses(self.run_class(), "alice"), [("passed", None)])


# A host of its own: grades one class and prints the reports and its peak
# resident memory (KiB), so the test can see what the run cost the host.
HOST = """\
import json, resource, sys
import _tallyforge
reports = _tallyforge.run([sys.argv[1]], sys.argv[2], python=sys.argv[3], timeout=60)
print(json.dumps({"reports": reports, "peak_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
"""


class BoundedOutputTest(Workspace):
    def host_run(self):
        proc = subprocess.run([sys.executable, "-c", HOST, str(self.subs), str(self.tests), PYTHON],
                              capture_output=True, text=True, timeout=300,
                              env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return json.loads(proc.stdout)

    def test_gigabyte_bombs_end_at_their_bound_without_costing_the_host(self):
        self.spec("add.toml", function_spec("add", "add", ONE_CASE))
        self.student("honest_hw.py", "def add(a, b):\n    return a + b\n")
        baseline = self.host_run()["peak_kib"]
        # (source, bound in MiB, the case's outcome) for a gigabyte on each
        # stream. Standard error never decides a result: past its bound it
        # is discarded and the function's own answer is judged.
        bombs = {
            "out": ("import sys\ndef add(a, b):\n"
                    "    for _ in range(1024): sys.stdout.write('o' * (1 << 20))\n", 8,
                    ("error", "Output limit exceeded (8 MiB)")),
            "err": ("import sys\ndef add(a, b):\n"
                    "    for _ in range(1024): sys.stderr.write('e' * (1 << 20))\n    return a + b\n", 0.0625,
                    ("passed", None)),
            "ret": ("def add(a, b):\n    return 'r' * (1 << 30)\n", 16,
                    ("error", "Output limit exceeded (16 MiB)")),
        }
        for student, (source, bound, outcome) in bombs.items():
            with self.subTest(student=student):
                for old in self.subs.iterdir():
                    old.unlink()
                self.student(f"{student}_hw.py", source)
                result = self.host_run()
                self.assertEqual(statuses(result["reports"], student), [outcome])
                # The bound itself, plus a small margin for what a run keeps.
                self.assertLessEqual(result["peak_kib"], baseline + bound * 1024 + 8 * 1024,
                                     f"baseline {baseline} KiB")


def gone(pid):
    """True once `pid` runs no more (gone, or a zombie waiting to be reaped)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class ProcessTreeTest(Workspace):
    def test_daemon_and_pipe_holding_grandchild_leave_nothing_and_the_answer_passes(self):
        pids = self.root / "pids"
        self.student("alice_hw.py", f"""\
            import sys
            os = sys.modules["os"]
            import time

            def add(a, b):
                # A double-forked daemon: its parent exits at once.
                first = os.fork()
                if first == 0:
                    daemon = os.fork()
                    if daemon == 0:
                        time.sleep(60)
                        os._exit(0)
                    with open({str(pids)!r}, "a") as f:
                        f.write(f"{{daemon}}\\n")
                    os._exit(0)
                os.waitpid(first, 0)
                # A grandchild that keeps the output pipes open.
                holder = os.fork()
                if holder == 0:
                    time.sleep(60)
                    os._exit(0)
                with open({str(pids)!r}, "a") as f:
                    f.write(f"{{holder}}\\n")
                return a + b
            """)
        self.spec("add.toml", function_spec("add", "add", ONE_CASE))
        # Without namespaces (which would end these processes with their PID
        # namespace, and hide the pid file): the process group does it alone.
        self.assertEqual(statuses(self.run_class(timeout=30, sandbox="none"), "alice"), [("passed", None)])
        left = [int(p) for p in pids.read_text().split()]
        self.assertEqual(len(left), 6)  # two per mode: the class ran in all three
        for pid in left:
            for _ in range(200):
                if gone(pid):
                    break
                os.sched_yield()
            self.assertTrue(gone(pid), f"process {pid} outlived the run")


class PlantedModuleTest(Workspace):
    def test_modules_written_by_a_student_reach_no_later_child_nor_the_host(self):
        planted = "raise SystemExit('hijacked')\n"
        self.student("aaa_hw.py", f"""\
            def plant():
                for name in ["difflib.py", "json.py"]:
                    with open(name, "w") as f:
                        f.write({planted!r})
                return 1

            def use():
                import difflib, json
                return [json.dumps([1]), difflib.SequenceMatcher(None, "ab", "ab").ratio()]
            """)
        self.student("bbb_hw.py", """\
            def plant():
                return 1

            def use():
                import difflib, json
                return [json.dumps([1]), difflib.SequenceMatcher(None, "ab", "ab").ratio()]
            """)
        self.spec("1_plant.toml", function_spec("plant", "plant", '[[cases]]\nname = "p"\nexpect = 1\n'))
        # A misnamed function: the harness's own fuzzy lookup uses difflib.
        self.spec("2_use.toml", function_spec("use", "uze", '[[cases]]\nname = "u"\nexpect = ["[1]", 1.0]\n'))
        before = set(os.listdir(os.getcwd()))
        reports = self.run_class()
        for student in ["aaa", "bbb"]:
            self.assertEqual(statuses(reports, student), [("passed", None), ("passed", None)])
        self.assertEqual(set(os.listdir(os.getcwd())), before)
        # A fresh host in the same working directory imports the real modules.
        probe = subprocess.run([PYTHON, "-c", "import json, difflib; print(json.dumps(difflib.__name__))"],
                               capture_output=True, text=True, timeout=60)
        self.assertEqual(probe.stdout, '"difflib"\n', probe.stderr)


if __name__ == "__main__":
    unittest.main()


# The system-call numbers the attacks below use, by machine.
SYSCALLS = {"x86_64": {"keyctl": 250, "pidfd_getfd": 438}, "aarch64": {"keyctl": 219, "pidfd_getfd": 438}}

# Attacks on the jail as a root host runs it, each the body of attack():
# "blocked" when the attempt failed, anything else when it got through.
JAIL_ATTACKS = {
    # A kernel setting written back with its own value: harmless if it
    # gets through, and visible.
    "sysctl": "path = '/proc/sys/kernel/printk_ratelimit_burst'\n"
              "value = open(path).read()\n"
              "open(path, 'w').write(value)\n"
              "return 'written'",
    "core_pattern": "open('/proc/sys/kernel/core_pattern', 'w')\nreturn 'opened'",
    # Its own cgroup hierarchy in a nested user namespace, to lift its limits.
    "cgroup": "try:\n"
              "    os.unshare(os.CLONE_NEWUSER | os.CLONE_NEWNS)\n"
              "    return 'unshared'\n"
              "except OSError:\n"
              "    pass\n"
              "os.makedirs('cg', exist_ok=True)\n"
              "if libc.mount(b'none', b'cg', b'cgroup2', 0, None) == 0:\n"
              "    return 'mounted'\n"
              "return 'blocked'",
    # More processes than its limit allows.
    "processes": "children = []\n"
                 "try:\n"
                 "    for _ in range(150):\n"
                 "        pid = os.fork()\n"
                 "        if pid == 0:\n"
                 "            time.sleep(5)\n"
                 "            os._exit(0)\n"
                 "        children.append(pid)\n"
                 "except OSError:\n"
                 "    pass\n"
                 "for pid in children:\n"
                 "    os.kill(pid, 9)\n"
                 "return 'blocked' if len(children) < 150 else 'forked'",
    "unshare": "os.unshare(os.CLONE_NEWUSER)\nreturn 'unshared'",
    "msgget": "return 'blocked' if libc.msgget(0, 0o1600) < 0 else 'created'",
    "keyctl": "nr = SYSCALLS[os.uname().machine]['keyctl']\n"
              "return 'blocked' if libc.syscall(nr, 0, -4, 1) < 0 else 'keyring'",
    # Its parent: the jail's init in the default mode, the warm server in fast mode.
    "parent_memory": "with open(f'/proc/{os.getppid()}/mem', 'r+b') as mem:\n"
                     "    return 'opened'",
    "parent_descriptor": "nr = SYSCALLS[os.uname().machine]['pidfd_getfd']\n"
                         "parent = os.pidfd_open(os.getppid())\n"
                         "return 'blocked' if libc.syscall(nr, parent, 0, 0) < 0 else 'stolen'",
    "ptrace": "return 'blocked' if libc.ptrace(16, os.getppid(), 0, 0) < 0 else 'attached'",
}


def jail_attacker(body, syscalls):
    return ("import importlib, sys, time\nos = sys.modules['os']\nctypes = importlib.import_module('ctypes')\n"
            "libc = ctypes.CDLL(None, use_errno=True)\nlibc.syscall.restype = ctypes.c_long\n"
            f"SYSCALLS = {syscalls!r}\n\n"
            "def attack():\n"
            "    try:\n"
            + textwrap.indent(body, "        ") + "\n"
            "    except OSError:\n"
            "        return 'blocked'\n")


def kernel_settings():
    kernel = pathlib.Path("/proc/sys/kernel")
    return {name: (kernel / name).read_text() for name in ["printk_ratelimit_burst", "core_pattern"]}


class JailAsRootTest(Workspace):
    def test_root_host_jail_holds_against_each_attack(self):
        if os.geteuid() != 0:
            self.skipTest("the attacks are on a jail built by root")
        for name, body in JAIL_ATTACKS.items():
            # A student id ends at its first underscore.
            self.student(f"{name.replace('_', '')}_hw.py", jail_attacker(body, SYSCALLS))
        self.spec("attack.toml", function_spec("attack", "attack", '[[cases]]\nname = "a"\nexpect = "blocked"\n'))
        before = kernel_settings()
        try:
            reports = self.run_class(sandbox="namespaces", timeout=20)
        except RuntimeError as error:
            self.skipTest(f"no namespace sandbox on this host: {error}")
        for name in JAIL_ATTACKS:
            with self.subTest(attack=name):
                case = reports[name.replace("_", "")]["test_results"][0]["cases"][0]
                self.assertEqual((case["status"], case["actual"]), ("passed", '"blocked"'), case)
        self.assertEqual(kernel_settings(), before)


# Inheritable descriptors the teacher's process holds when it grades.
TEACHER_FD = 77


class TeacherDescriptorTest(Workspace):
    def test_a_descriptor_of_the_teachers_process_is_closed_in_every_child(self):
        secret = self.root / "teacher.log"
        secret.write_text("teacher\n")
        fd = os.open(secret, os.O_RDWR | os.O_APPEND)
        os.dup2(fd, TEACHER_FD, inheritable=True)
        os.close(fd)
        self.addCleanup(os.close, TEACHER_FD)
        self.student("alice_hw.py", f"""\
            import sys
            os = sys.modules["os"]

            def add(a, b):
                try:
                    os.write({TEACHER_FD}, b"student\\n")
                    return "written"
                except OSError:
                    return a + b
            """)
        self.spec("add.toml", function_spec("add", "add", ONE_CASE))
        for sandbox in ["none", "namespaces"]:
            with self.subTest(sandbox=sandbox):
                try:
                    reports = self.run_class(sandbox=sandbox)
                except RuntimeError as error:
                    self.skipTest(f"no namespace sandbox on this host: {error}")
                self.assertEqual(statuses(reports, "alice"), [("passed", None)])
        self.assertEqual(secret.read_text(), "teacher\n")
