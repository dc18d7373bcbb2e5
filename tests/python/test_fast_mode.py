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


if __name__ == "__main__":
    unittest.main()
