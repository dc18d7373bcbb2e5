"""Fast mode gives the default mode's reports: on the example class, and on
random classes of submissions that pass, fail, raise, print, time out, exit,
crash the interpreter, exhaust memory or keep state between cases.

Every class built by the rest of the suite (Workspace.run_class) is also run
both ways and compared; this file adds what those fixtures do not reach."""

import os
import pathlib
import random
import shutil
import sys
import tempfile
import textwrap
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))

from workspace import PYTHON, Workspace, run_both_modes  # noqa: E402

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

# Bodies of `def add(a, b):`, each a way a student's function can behave.
FUNCTIONS = {
    "correct": "return a + b",
    "wrong": "return a - b",
    "raises": "raise ValueError(f'bad {a}')",
    "prints": "print('debug', a, b)\nprint('to stderr', file=sys.stderr)\nreturn a + b",
    "prints_and_fails": "print('x' * 5000)\nreturn None",
    "loops": "while True:\n    pass",
    "exits": "sys.exit(3)",
    "exits_with_text": "exit('bye')",
    "crashes": "import faulthandler\nfaulthandler._sigsegv()",
    "exhausts_memory": "return len(bytearray(3 << 30))",
    "interrupts": "raise KeyboardInterrupt('stop')",
    "counts_calls": "global CALLS\nCALLS += 1\nreturn CALLS",
    "keeps_files": "with open('state.txt', 'a') as f:\n    f.write('x\\n')\nwith open('state.txt') as f:\n"
                   "    return len(f.read().splitlines())",
    "patches_a_module": "import json\nseen = getattr(json, 'seen', 0)\njson.seen = seen + 1\nreturn seen",
    "rolls_dice": "import random\nreturn 0 <= random.random() < 1",
    # Failing, so that what is printed at the end shows in the report.
    "finalizer_prints": "global KEEP\nKEEP = Noisy()\nreturn None",
    # Only a collection at the end finalizes what a reference cycle holds.
    "finalizer_in_cycle": "global KEEP\nKEEP = Noisy()\nKEEP.me = KEEP\nreturn None",
    "thread_prints_late": "import threading, time\n"
                          "threading.Thread(target=lambda: (time.sleep(0.05), print('late'))).start()\n"
                          "return None",
    "returns_unserialisable": "return {1, 2}",
}

# Whole programs for the I/O test: read two numbers, print their sum.
PROGRAMS = {
    "correct": "a, b = map(int, input().split())\nprint(a + b)",
    "no_newline": "a, b = map(int, input().split())\nprint(a + b, end='')",
    "crashes": "a, b = map(int, input().split())\nprint(a / 0)",
    "reads_too_much": "input()\nprint(input())",
    "exits": "import sys\nprint('partial')\nsys.exit(2)",
    "finalizer_prints": "class Bye:\n    def __del__(self):\n        print('bye')\nkeep = Bye()\n"
                        "a, b = map(int, input().split())\nprint(a + b)",
    "atexit_prints": "import atexit\natexit.register(print, 'done')\nprint(sum(map(int, input().split())))",
    "syntax_error": "print(1 +)",
}

PRELUDE = """\
import sys

CALLS = 0
print('loading')


class Noisy:
    def __del__(self):
        print('finalized')


"""


def function_spec(cases):
    lines = ['[meta]\nname = "add"\nfile = "hw.py"\nfunction = "add"\nlanguage = "python"\n']
    for i, (a, b, timeout) in enumerate(cases):
        lines.append(f'[[cases]]\nname = "c{i}"\nargs = [{a}, {b}]\nexpect = {a + b}\ntimeout = {timeout}\n')
    return "\n".join(lines)


def program_spec(cases):
    lines = ['[meta]\nname = "sum"\nfile = "prog.py"\nlanguage = "python"\n']
    for i, (a, b) in enumerate(cases):
        lines.append(f'[[cases]]\nname = "p{i}"\nstdin = "{a} {b}\\n"\nexpected_stdout = "{a + b}\\n"\n')
    return "\n".join(lines)


class ExampleClassTest(unittest.TestCase):
    def test_the_example_class_gets_the_same_reports(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp) / "examples"
            shutil.copytree(EXAMPLES, root, ignore=shutil.ignore_patterns(".tallyforge_extracted", "*.zip"))
            for folder in (root / "archives").iterdir():
                with zipfile.ZipFile(root / "submissions" / f"{folder.name}.zip", "w") as archive:
                    for source in sorted(folder.rglob("*")):
                        archive.write(source, source.relative_to(folder.parent))
            old = os.getcwd()
            os.chdir(root)  # the specifications name their reference from here
            try:
                reports = run_both_modes(self, ["submissions"], "tests", python=PYTHON)
            finally:
                os.chdir(old)
            self.assertGreater(len(reports), 5)


class RandomClassTest(Workspace):
    def test_random_classes_get_the_same_reports(self):
        seed = int(os.environ.get("TF_FAST_SEED", random.randrange(1 << 32)))
        rng = random.Random(seed)
        functions = sorted(FUNCTIONS)
        programs = sorted(PROGRAMS)
        rng.shuffle(functions)
        rng.shuffle(programs)
        # Every behaviour at least once, in random pairs, plus random extras.
        count = max(len(functions), len(programs)) + 3
        for i in range(count):
            function = functions[i] if i < len(functions) else rng.choice(functions)
            program = programs[i] if i < len(programs) else rng.choice(programs)
            folder = self.subs / f"s{i:02d}_{function}"
            folder.mkdir()
            body = textwrap.indent(FUNCTIONS[function], "    ")
            (folder / "hw.py").write_text(PRELUDE + f"def add(a, b):\n{body}\n")
            (folder / "prog.py").write_text(PROGRAMS[program] + "\n")
        cases = [(rng.randrange(-50, 50), rng.randrange(-50, 50), rng.choice([1, 2])) for _ in range(3)]
        self.spec("1_add.toml", function_spec(cases))
        self.spec("2_sum.toml", program_spec([(a, b) for a, b, _ in cases[:2]]))
        with self.subTest(seed=seed):
            reports = run_both_modes(self, [str(self.subs)], str(self.tests), python=PYTHON, layout="folders",
                                     timeout=5)
            self.assertEqual(len(reports), count)
            # The class really holds every kind of outcome.
            seen = {case["status"] for report in reports.values() for result in report["test_results"]
                    for case in result["cases"]}
            self.assertEqual(seen, {"passed", "failed", "error", "timeout"}, f"seed {seed}")


# What one case can leave for the next case of the same student, by channel:
# (what the first case does, what the second looks at). The first answers
# "left" when it could leave something; the second "clean" when nothing is
# there (or the channel cannot be used at all).
CARRY_OVER = {
    # Below a folder the scratch held before the first case: the parents of
    # the student's own file (the jail shows it at its host path).
    "nested_scratch": ("top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))\n"
                       "os.makedirs(os.path.join(top, 'a', 'b'))\n"
                       "open(os.path.join(top, 'a', 'b', 'c.txt'), 'w').write('hidden input')\n"
                       "os.makedirs('x/y')\n"
                       "open('x/y/z.txt', 'w').write('hidden input')",
                       "top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))\n"
                       "seen = os.path.exists(os.path.join(top, 'a')) or os.path.exists('x')"),
    "dev_shm": ("open('/dev/shm/tf', 'w').write('hidden input')",
                "seen = os.path.exists('/dev/shm/tf')"),
    "sysv_message": ("queue = libc.msgget(4242, 0o1666)\n"
                     "assert queue >= 0",
                     "seen = libc.msgget(4242, 0o666) >= 0"),
    "keyring": ("assert libc.syscall(KEYCTL, 0, -4, 1) >= 0",
                "seen = libc.syscall(KEYCTL, 0, -4, 0) >= 0"),
    "posix_queue": ("assert libc.mq_open(b'/tf', 0o100 | 2, 0o600, None) >= 0",
                    "seen = libc.mq_open(b'/tf', 2) >= 0"),
    # A process that outlives its case and writes after the tidy-up.
    "process": ("if os.fork() == 0:\n"
                "    os.setsid()\n"
                "    time.sleep(0.3)\n"
                "    open('late.txt', 'w').write('hidden input')\n"
                "    os._exit(0)",
                "time.sleep(0.6)\nseen = os.path.exists('late.txt')"),
}

CHANNEL_MODULE = """\
import importlib, sys, time
os = sys.modules["os"]
ctypes = importlib.import_module("ctypes")
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
KEYCTL = {"x86_64": 250, "aarch64": 219}[os.uname().machine]
"""


class CarryOverTest(Workspace):
    def test_nothing_passes_from_one_case_to_the_next(self):
        source = [CHANNEL_MODULE]
        cases = []
        for channel, (leave, look) in CARRY_OVER.items():
            source.append(f"\ndef leave_{channel}():\n    try:\n{textwrap.indent(leave, '        ')}\n"
                          "        return 'left'\n    except (OSError, AssertionError):\n        return 'refused'\n")
            source.append(f"\ndef look_{channel}():\n    try:\n{textwrap.indent(look, '        ')}\n"
                          "    except OSError:\n        seen = False\n    return 'seen' if seen else 'clean'\n")
            cases.append((channel, f"leave_{channel}", f"look_{channel}"))
        self.student("alice_hw.py", "".join(source))
        # One specification per channel and step, in this order; each step
        # its own function call, so the default mode runs each in a child
        # of its own and fast mode in one warm interpreter.
        for i, (channel, leave, look) in enumerate(cases):
            for step, function in [("1", leave), ("2", look)]:
                self.spec(f"{i:02d}{step}_{channel}.toml",
                          f'[meta]\nname = "{channel}{step}"\nfile = "hw.py"\nfunction = "{function}"\n'
                          f'language = "python"\n\n[[cases]]\nname = "c"\nexpect = "clean"\n')
        try:
            reports = self.run_class(sandbox="namespaces", timeout=10)
        except RuntimeError as error:
            self.skipTest(f"no namespace sandbox on this host: {error}")
        results = {r["spec_name"]: r["cases"][0]
                   for r in reports["alice"]["test_results"]}
        for channel, _, _ in cases:
            with self.subTest(channel=channel):
                self.assertEqual(results[f"{channel}2"]["actual"], '"clean"', results[f"{channel}1"])


# Students whose `add` leaves something behind for the next case of the
# same student, by channel: (what it looks at first, what it then changes).
# Each returns a + b while it finds nothing left by an earlier case, so in
# the default mode every case passes, and every mode must report the same.
# (A shared interpreter's failed case is run again in a fresh one, so a trace
# its check missed would not show here: tests/interpreter's
# SharedInterpreterTest checks the check itself.)
HOSTILE = {
    "patches_json": ("hasattr(json.dumps, 'patched')",
                     "real = json.dumps\n"
                     "def fake(*args, **kwargs):\n    return real(*args, **kwargs)\n"
                     "fake.patched = True\njson.dumps = fake"),
    "patches_len": ("hasattr(len, 'patched')",
                    "real = len\n"
                    "def fake(value):\n    return real(value)\n"
                    "fake.patched = True\nbuiltins.len = fake"),
    "adds_a_builtin": ("hasattr(builtins, 'leftover')", "builtins.leftover = 1"),
    "leaves_files": ("pathlib.Path('left.txt').exists()", "pathlib.Path('left.txt').write_text('x')"),
    "leaves_a_thread": ("threading.active_count() > 1",
                        "threading.Thread(target=time.sleep, args=(30,), daemon=True).start()"),
    "changes_directory": ("pathlib.Path.cwd().name == 'elsewhere'",
                          "pathlib.Path('elsewhere').mkdir(exist_ok=True)\nsys.modules['os'].chdir('elsewhere')"),
    "lowers_recursion": ("sys.getrecursionlimit() == 321", "sys.setrecursionlimit(321)"),
    "seeds_random": ("random.getstate() == random.Random(7).getstate()", "random.seed(7)"),
    "sets_environment": ("'LEFTOVER' in sys.modules['os'].environ", "sys.modules['os'].environ['LEFTOVER'] = '1'"),
    "extends_path": ("'/leftover' in sys.path", "sys.path.append('/leftover')"),
    "counts_in_own_module": ("helper.COUNT > 0", "helper.COUNT += 1"),
    "times_out_first": ("False", "if a == 1:\n    while True:\n        pass"),
    "exits_hard_first": ("False", "if a == 1:\n    sys.modules['os']._exit(0)"),
    "exits_first": ("False", "if a == 1:\n    sys.exit(4)"),
}

HOSTILE_PRELUDE = """\
import builtins, json, pathlib, random, sys, threading, time
import helper

"""


class HostileClassTest(Workspace):
    def test_what_a_case_leaves_never_reaches_the_next(self):
        for name, (look, change) in HOSTILE.items():
            folder = self.subs / f"s_{name}"
            folder.mkdir()
            body = f"left = {look}\n{change}\nreturn a + b + (100 if left else 0)"
            (folder / "hw.py").write_text(HOSTILE_PRELUDE + f"def add(a, b):\n{textwrap.indent(body, '    ')}\n")
            (folder / "helper.py").write_text("COUNT = 0\n")
        # The first case is the one that times out or exits where a student
        # does; the others must pass.
        self.spec("add.toml", function_spec([(1, 2, 3), (3, 4, 10), (5, 6, 10), (7, 8, 10)]))
        for sandbox in ("none", "namespaces"):
            with self.subTest(sandbox=sandbox):
                try:
                    reports = run_both_modes(self, [str(self.subs)], str(self.tests), python=PYTHON,
                                             layout="folders", sandbox=sandbox, timeout=10)
                except RuntimeError as error:
                    self.skipTest(f"no namespace sandbox on this host: {error}")
                for name in HOSTILE:
                    statuses = [c["status"] for c in reports[f"s_{name}"]["test_results"][0]["cases"]]
                    self.assertEqual(statuses[1:], ["passed"] * 3, name)


class ServerTraceTest(Workspace):
    def test_student_code_sees_nothing_of_the_server(self):
        # A function and a program that pass only where they find what the
        # shared interpreter gives the harness (the student files compiled
        # by earlier cases) in __main__: in every mode they must fail alike,
        # and a failure is never what a shared interpreter's rerun hides.
        look = "any('compiled' in name for name in vars(sys.modules['__main__']))"
        self.student("alice_hw.py", f"import sys\n\ndef add(a, b):\n    return a + b + (0 if {look} else 1)\n")
        self.student("alice_prog.py", f"import sys\na, b = map(int, input().split())\n"
                                      f"print(a + b + (0 if {look} else 1))\n")
        self.spec("add.toml", function_spec([(1, 2, 10), (3, 4, 10), (5, 6, 10)]))
        self.spec("sum.toml", program_spec([(1, 2), (3, 4), (5, 6)]))
        reports = run_both_modes(self, [str(self.subs)], str(self.tests), python=PYTHON, sandbox="none", timeout=10)
        statuses = [c["status"] for r in reports["alice"]["test_results"] for c in r["cases"]]
        self.assertEqual(statuses, ["failed"] * 6)


class WarmDeadlineTest(Workspace):
    def test_each_case_gets_its_whole_time_limit(self):
        # Three answers near a one-second limit: in fast mode the first
        # waits for the warm interpreter's start and each later one for the
        # tidy-up after the one before; none of that is the case's time.
        self.student("alice_hw.py", "import time\n\ndef add(a, b):\n    time.sleep(0.6)\n    return a + b\n")
        self.spec("add.toml", function_spec([(1, 2, 1), (3, 4, 1), (5, 6, 1)]))
        reports = self.run_class(sandbox="auto", timeout=1)
        self.assertEqual([c["status"] for c in reports["alice"]["test_results"][0]["cases"]], ["passed"] * 3)

    def test_case_that_stops_its_server_is_rerun_with_a_fresh_deadline(self):
        # In fast mode the parent is the warm server, which the host waits
        # for until the deadline; in the default mode it is the jail's init,
        # which ignores the signal. The rerun the default way must not start
        # with the deadline already spent.
        self.student("alice_hw.py", "import sys\nos = sys.modules['os']\n\n"
                                    "def add(a, b):\n    os.kill(os.getppid(), 19)  # SIGSTOP\n    return a + b\n")
        self.spec("add.toml", function_spec([(1, 2, 2)]))
        try:
            reports = self.run_class(sandbox="namespaces", timeout=2)
        except RuntimeError as error:
            self.skipTest(f"no namespace sandbox on this host: {error}")
        self.assertEqual([c["status"] for c in reports["alice"]["test_results"][0]["cases"]], ["passed"])


if __name__ == "__main__":
    unittest.main()
