"""The chain path and the setup pre-pass, end to end through _tallyforge.run.

Each test writes a small submission directory (student "alice") and a tests
directory, runs them and reads the per-case results. A chain spec costs one
child for all its cases, so related cases share one spec.
"""

import contextlib
import json
import os
import py_compile
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import PYTHON, Workspace  # noqa: E402


def spec_toml(name, meta="", body="", file="hw1.py"):
    """A spec document: the meta table (extra keys in `meta`) then `body`."""
    head = f'[meta]\nname = "{name}"\nfile = "{file}"\nlanguage = "python"\n'
    return head + textwrap.dedent(meta) + textwrap.dedent(body)


def outcome(case):
    """(status, actual, expected, failure message) of one case result."""
    failure = case["failure"]
    return case["status"], case["actual"], case["expected"], failure["message"] if failure else None


class ChainTest(Workspace):
    def student(self, name, source):
        """A file of the student "alice"."""
        super().student(f"alice_{name}", source)

    def teacher(self, name, source):
        path = self.tests / name
        path.write_text(textwrap.dedent(source))
        return str(path)

    def run_all(self, timeout=10, **kwargs):
        """Spec name -> list of case results for alice."""
        report = self.run_class(timeout=timeout, **kwargs)
        return {t["spec_name"]: t["cases"] for t in report["alice"]["test_results"]}

    def assert_outcomes(self, cases, expected):
        """Case name -> outcome, compared as a whole so a wrong order shows too."""
        self.assertEqual([(c["case_name"],) + outcome(c) for c in cases],
                         [(name,) + tuple(want) for name, want in expected])


STUDENT = """\
print("top-level output is discarded")
LOADED_WITH = input("prompt? ")

class Box:
    def __init__(self, items):
        self.items = list(items)

    def __str__(self):
        return f"Box({self.items})"

def make_box(*items):
    return Box(items)

def size(box):
    return len(box.items)

def echo(x):
    return x

def double(x):
    return x * 2

def fail(message):
    raise ValueError(message)

def shape(kind):
    return {"set": {3, 1, 2}, "tuple": (1, "a"), "dict": {1: (2,), "k": None}, "box": Box([7]),
            "nested": [{(1, 2)}, (None, True)]}[kind]

def area(rect):
    return rect.w * rect.h

def input_seen():
    return [LOADED_WITH, input()]

class Mute:
    def __str__(self):
        raise RuntimeError("no text form")

def mute():
    return [Mute()]

def cyclic():
    loop = []
    loop.append(loop)
    return loop
"""

TEACHER = """\
from __future__ import annotations

from dataclasses import dataclass


@dataclass
class Rect:
    w: int
    h: int


UNIT = Rect(2, 3)
LIMIT = 100        # the spec's vars give 1
GREETING = "first"


@checker
def check_double(value, expected):
    return value == expected, f"double gave {value}"


@checker("size")
def size_within(value, expected, LIMIT):
    return value <= LIMIT, f"{value} above {LIMIT}"


def even(value, expected):
    return value % 2 == 0, "odd"


def holds(value, expected, box):
    return value in box.items, "not in the box"


def needs_missing(value, expected, nowhere):
    return True, "never called"


def broken(value, expected):
    return 1 / 0


def no_pair(value, expected):
    return True


def silent(value, expected):
    return False, None


class Why:
    def __str__(self):
        return "a reason object"


def object_message(value, expected):
    return False, Why()
"""

CHAIN_SPEC_BODY = """\
[vars]
LIMIT = 1

[[setup]]
id = "box"
function = "make_box"
args = [1, 2]

[[cases]]
name = "bare decorator passes"
function = "double"
args = [3]
expect = 6

[[cases]]
name = "bare decorator rejects"
function = "double"
args = [3]
expect = 7

[[cases]]
name = "fuzzy match keeps the requested name"
function = "dubble"
args = [3]
expect = 7

[[cases]]
name = "named decorator with a dependency from vars"
function = "size"
args = ["$box"]

[[cases]]
name = "check function names a checker registered for another target"
args = [5]
expect = 4
check = { function = "double" }

[[cases]]
name = "check function names a context object"
args = [4]
check = { function = "even" }

[[cases]]
name = "context object rejects"
args = [3]
check = { function = "even" }

[[cases]]
name = "dependency from a setup step"
args = [2]
check = { function = "holds" }

[[cases]]
name = "missing dependency"
args = [1]
check = { function = "needs_missing" }

[[cases]]
name = "checker raises"
args = [1]
check = { function = "broken" }

[[cases]]
name = "checker returns no pair"
args = [1]
check = { function = "no_pair" }

[[cases]]
name = "checker message None"
args = [1]
check = { function = "silent" }

[[cases]]
name = "checker message not text"
args = [1]
check = { function = "object_message" }

[[cases]]
name = "function not found"
function = "zzqqxxw"
args = [1]

[[cases]]
name = "later case still runs"
args = [8]
expect = 8

[[cases]]
name = "raised"
function = "fail"
args = ["bad"]

[[cases]]
name = "raised as expected"
function = "fail"
args = ["bad"]
expect_error = "ValueError"

[[cases]]
name = "returned but an error was expected"
args = [4]
expect_error = "ValueError"

[[cases]]
name = "built-in check"
args = [0.30000000000000004]
expect = 0.3
check = "approx"

[[cases]]
name = "teacher object"
function = "area"
args = ["$UNIT"]
expect = 6

[[cases]]
name = "later import and vars win"
args = [["$GREETING", {limit = "$LIMIT"}]]
expect = ["second", {limit = 1}]

[[cases]]
name = "unknown reference stays text"
args = ["$NOPE"]
expect = "$NOPE"

[[cases]]
name = "set"
function = "shape"
args = ["set"]
expect = [1, 2, 3]

[[cases]]
name = "tuple"
function = "shape"
args = ["tuple"]
expect = [1, "a"]

[[cases]]
name = "dict"
function = "shape"
args = ["dict"]
expect = {"1" = [2]}

[[cases]]
name = "other object"
function = "shape"
args = ["box"]
expect = "Box([7])"

[[cases]]
name = "nested"
function = "shape"
args = ["nested"]
expect = [[[1, 2]], [1, true]]

[[cases]]
name = "value without a text form"
function = "mute"

[[cases]]
name = "value with a cycle"
function = "cyclic"

[[cases]]
name = "input returns 0"
function = "input_seen"
expect = ["0", "0"]
"""


class TeacherModuleAndCheckerTest(ChainTest):
    def test_one_chain_with_teacher_objects_and_in_process_checkers(self):
        self.student("hw1.py", STUDENT)
        self.teacher("teacher.py", TEACHER)
        self.teacher("override.py", 'GREETING = "second"\n')
        self.spec("chain.toml", spec_toml("chain", 'function = "echo"\nimports = ["teacher.py", "override.py"]\n',
                                          CHAIN_SPEC_BODY))
        cases = self.run_all()["chain"]
        failed, passed = "failed", "passed"
        # A function not found is told with the public names the file defines.
        not_found = ("AttributeError: Function 'zzqqxxw' not found; the file defines: Box, Mute, area, cyclic, "
                     "double, echo, fail, input_seen, make_box, mute, shape, size")
        self.assert_outcomes(cases, [
            ("bare decorator passes", (passed, "6", "6", None)),
            ("bare decorator rejects", (failed, "6", "7", "double gave 6")),
            # "dubble" finds double, but no checker is registered for "dubble".
            ("fuzzy match keeps the requested name", (failed, "6", "7", "expected 7, got 6")),
            ("named decorator with a dependency from vars", (failed, "2", None, "2 above 1")),
            ("check function names a checker registered for another target", (failed, "5", "4", "double gave 5")),
            ("check function names a context object", (passed, "4", None, None)),
            ("context object rejects", (failed, "3", None, "odd")),
            ("dependency from a setup step", (passed, "2", None, None)),
            ("missing dependency", (failed, "1", None, "Checker dependency 'nowhere' not found in context")),
            ("checker raises", (failed, "1", None, "Checker error: ZeroDivisionError: division by zero")),
            ("checker returns no pair",
             (failed, "1", None, "Checker error: TypeError: cannot unpack non-iterable bool object")),
            ("checker message None", (failed, "1", None, "")),
            ("checker message not text", (failed, "1", None, "a reason object")),
            ("function not found", (failed, not_found, None, not_found)),
            ("later case still runs", (passed, "8", "8", None)),
            ("raised", (failed, "ValueError: bad", None, "ValueError: bad")),
            ("raised as expected", (passed, "ValueError: bad", "ValueError (expected)", None)),
            ("returned but an error was expected",
             (failed, "4", "ValueError error", "Expected ValueError error but function returned 4")),
            ("built-in check", (passed, "0.30000000000000004", "0.3", None)),
            ("teacher object", (passed, "6", "6", None)),
            ("later import and vars win", (passed, '["second",{"limit":1}]', '["second",{"limit":1}]', None)),
            ("unknown reference stays text", (passed, '"$NOPE"', '"$NOPE"', None)),
            ("set", (passed, "[1,2,3]", "[1,2,3]", None)),
            ("tuple", (passed, '[1,"a"]', '[1,"a"]', None)),
            # TOML has no null: the expected dict leaves "k" out, so this one shows a mismatch.
            ("dict", (failed, '{"1":[2],"k":null}', '{"1":[2]}', 'expected {"1":[2]}, got {"1":[2],"k":null}')),
            ("other object", (passed, '"Box([7])"', '"Box([7])"', None)),
            ("nested", (failed, "[[[1,2]],[null,true]]", "[[[1,2]],[1,true]]",
                        "expected [[[1,2]],[1,true]], got [[[1,2]],[null,true]]")),
            ("value without a text form", (failed, "RuntimeError: no text form", None, "RuntimeError: no text form")),
            ("value with a cycle", (failed, "RecursionError: maximum recursion depth exceeded", None,
                                    "RecursionError: maximum recursion depth exceeded")),
            ("input returns 0", (passed, '["0","0"]', '["0","0"]', None)),
        ])
        self.assertEqual(len({c["elapsed_ms"] for c in cases}), 1, "one chain, one elapsed time")


COPY_STUDENT = """\
def make_grid():
    return [[]]

def push(grid, x):
    grid[0].append(x)
    return len(grid[0])
"""


class CopyRefsTest(ChainTest):
    def test_copy_refs_decides_whether_cases_share_setup_objects(self):
        self.student("hw1.py", COPY_STUDENT)
        self.teacher("empty.py", "")
        body = """\
            [vars]
            seen = []

            [[setup]]
            id = "grid"
            function = "make_grid"

            [[setup]]
            id = "filled"
            function = "push"
            args = ["$grid", 0]

            [[cases]]
            name = "first"
            args = ["$grid", 1]

            [[cases]]
            name = "second"
            args = ["$grid", 2]

            [[cases]]
            name = "var"
            args = [["$seen"], 3]

            [[cases]]
            name = "var again"
            args = [["$seen"], 4]
            """
        # Imports alone put these specs on the chain path: no case names its own function.
        meta = 'function = "push"\nimports = ["empty.py"]\n'
        self.spec("a_default.toml", spec_toml("default", meta, body))
        self.spec("b_copy.toml", spec_toml("copy", meta + "copy_refs = true\n", body))
        self.spec("c_shared.toml", spec_toml("shared", meta + "copy_refs = false\n", body))
        results = self.run_all()
        actuals = {name: [c["actual"] for c in cases] for name, cases in results.items()}
        # The second setup step got the live grid: every case starts from one element.
        self.assertEqual(actuals, {
            "default": ["2", "2", "1", "1"],
            "copy": ["2", "2", "1", "1"],
            "shared": ["2", "3", "1", "2"],
        })


class SetupFailureTest(ChainTest):
    def test_every_case_reports_the_failed_setup(self):
        self.student("hw1.py", "def make(): raise ValueError('no box')\ndef ready(): return 1\n"
                               "def echo(x): return x\n")
        self.student("broken.py", "def echo(x:\n    return x\n")
        self.student("loud.py", "raise RuntimeError('loud')\n")
        self.student("osuse.py", "import os\ndef echo(x): return os.path.basename(x)\n")
        bad_teacher = self.teacher("bad_teacher.py", "raise KeyError('teacher broke')\n")
        notes = self.teacher("notes.txt", "not a module\n")
        two_cases = """\
            [[cases]]
            name = "one"
            function = "echo"
            args = ["/a/x"]
            expect = "x"

            [[cases]]
            name = "two"
            function = "echo"
            args = ["y"]
            expect = "y"
            """
        step = '[[setup]]\nid = "{}"\nfunction = "{}"\n'
        specs = [  # name, student file, meta keys, setup steps
            ("syntax", "broken.py", "", ""),
            ("teacher raises", "hw1.py", 'imports = ["bad_teacher.py"]\n', ""),
            ("teacher without loader", "hw1.py", 'imports = ["notes.txt"]\n', ""),
            ("module raises", "loud.py", "", ""),
            ("refused import", "osuse.py", "", ""),
            ("step raises", "hw1.py", "", step.format("ok", "ready") + step.format("boxed", "make")),
            ("step not found", "hw1.py", "", step.format("gone", "qqzzxxw")),
            ("allowed", "osuse.py", 'allowed_imports = ["os"]\n', ""),
        ]
        for i, (name, file, meta, setup) in enumerate(specs):
            self.spec(f"{i}.toml", spec_toml(name, meta, setup + textwrap.dedent(two_cases), file=file))
        results = self.run_all()

        broken = str(self.subs / "alice_broken.py")
        try:
            py_compile.compile(broken, cfile=str(self.root / "broken.pyc"), doraise=True)
            self.fail("the broken file compiled")
        except py_compile.PyCompileError as err:
            compile_text = str(err)
        # Students' pages never show a folder of the grading machine: the
        # student's file and the teacher's modules are named by file name.
        compile_text = compile_text.replace(str(self.subs) + "/", "")
        bad_teacher, notes = os.path.basename(bad_teacher), os.path.basename(notes)
        messages = {
            "syntax": f"Setup '__syntax__' failed: SyntaxError: {compile_text}",
            "teacher raises": f"Setup '{bad_teacher}' failed: KeyError: 'teacher broke'",
            "teacher without loader": f"Setup '{notes}' failed: ImportError: Cannot load teacher module: {notes}",
            "module raises": "Setup '__import__' failed: RuntimeError: loud",
            "refused import": "Setup '__import__' failed: ImportError: Module 'os' is not allowed in student code",
            "step raises": "Setup 'boxed' failed: ValueError: no box",
            "step not found": "Setup 'gone' failed: AttributeError: Function 'qqzzxxw' not found; "
                              "the file defines: echo, make, ready",
        }
        for name, message in messages.items():
            with self.subTest(spec=name):
                self.assert_outcomes(results[name], [("one", ("error", None, None, message)),
                                                     ("two", ("error", None, None, message))])
        self.assert_outcomes(results["allowed"], [("one", ("passed", '"x"', '"x"', None)),
                                                  ("two", ("passed", '"y"', '"y"', None))])


class ChainOutputTest(ChainTest):
    def test_printing_never_spoils_the_answer_and_unreadable_answers_fail_every_case(self):
        # What the student (or an in-process checker) prints is captured apart
        # from the harness's answer; it used to be mixed into the answer and
        # fail every case with a parse error.
        self.student("hw1.py", "def echo(x): return x\ndef say(x):\n    print('hi')\n    return x\n"
                               "def nan(): return float('nan')\n")
        self.student("quits.py", "def echo(x): return x\nexit(0)\n")
        self.teacher("loud_checker.py", "@checker('echo')\ndef c(v, e):\n    print('checking')\n    return True, ''\n")
        cases = """\
            [[cases]]
            name = "a"
            args = [1]

            [[cases]]
            name = "b"
            function = "{}"
            args = [2]
            """
        self.spec("a.toml", spec_toml("prints", 'function = "echo"\n', cases.format("say")))
        self.spec("b.toml", spec_toml("exits", 'function = "echo"\n', cases.format("echo"), file="quits.py"))
        self.spec("c.toml", spec_toml("checker prints", 'function = "echo"\nimports = ["loud_checker.py"]\n',
                                      cases.format("echo")))
        self.spec("d.toml", spec_toml("nan", 'function = "echo"\n', cases.format("nan").replace("args = [2]", "")))
        results = self.run_all()

        # No expected values: each case fails on its own merits and shows what
        # the chain printed.
        for case, value in zip(results["prints"], [1, 2]):
            self.assertEqual(outcome(case), ("failed", str(value), None, f"expected null, got {value}"))
            self.assertEqual(case["failure"]["details"], "")
            self.assertEqual(case["student_output"], "hi\n")

        # An exit() at the file's top level is said in words, once per case
        # of the file that could not load.
        for case in results["exits"]:
            self.assertEqual(outcome(case) + (case["failure"]["details"], case.get("load_failed")),
                             ("error", None, None, "Setup '__import__' failed: the file called exit() while loading "
                                                   "(SystemExit: 0), so none of its functions could be called",
                              "", True))

        self.assertEqual([c["status"] for c in results["checker prints"]], ["passed", "passed"])

        for case in results["nan"]:
            with self.subTest(case=case["case_name"]):
                self.assertEqual(case["status"], "error")
                self.assertTrue(case["failure"]["message"].startswith("Failed to parse chain output: "))
                self.assertEqual(case["failure"]["details"], case["actual"])
        self.assertIn("NaN", results["nan"][0]["actual"])


class ChainPathChoiceTest(ChainTest):
    def test_a_case_function_or_imports_choose_the_chain(self):
        self.student("hw1.py", "def make(*xs): return set(xs)\ndef echo(x): return x\ndef size(s): return len(s)\n")
        marker = self.root / "teacher_loaded"
        self.teacher("marks.py", f"open({str(marker)!r}, 'w').close()\n")
        self.spec("a.toml", spec_toml("case function", 'function = "echo"\n', """\
            [[setup]]
            id = "s"
            function = "make"
            args = [1, 2, 2]

            [[cases]]
            name = "own function"
            function = "size"
            args = ["$s"]
            expect = 2

            [[cases]]
            name = "meta function"
            args = ["$s"]
            expect = [1, 2]
            """))
        self.spec("b.toml", "cases = []\n" + spec_toml("no cases", 'imports = ["marks.py"]\n'))
        # The marker is a file of the host's, out of a sandboxed child's sight.
        results = self.run_all(sandbox="none")

        # The set built by the setup step reaches both cases as a live object.
        self.assert_outcomes(results["case function"], [("own function", ("passed", "2", "2", None)),
                                                        ("meta function", ("passed", "[1,2]", "[1,2]", None))])
        self.assertEqual(results["no cases"], [])
        self.assertTrue(marker.exists(), "the child ran for a spec without cases")

    def test_the_whole_chain_gets_the_run_timeout(self):
        self.student("hw1.py", "def slow(x):\n    import time\n    time.sleep(3)\n    return x\n")
        # The case's own timeout would let the call finish; the chain gets the run's.
        self.spec("c.toml", spec_toml("slow", 'function = "slow"\n', """\
            [[cases]]
            name = "with expect"
            function = "slow"
            args = [2]
            expect = 2
            timeout = 30

            [[cases]]
            name = "without"
            args = [3]
            """))
        self.assert_outcomes(self.run_all(timeout=1)["slow"], [
            ("with expect", ("timeout", None, "2", "Chain timed out after 1s")),
            ("without", ("timeout", None, None, "Chain timed out after 1s")),
        ])


@contextlib.contextmanager
def captured_stderr(path):
    """The host's file descriptor 2 written to `path` for the duration."""
    sys.stderr.flush()
    saved = os.dup(2)
    with open(path, "wb") as sink:
        os.dup2(sink.fileno(), 2)
    try:
        yield
    finally:
        os.dup2(saved, 2)
        os.close(saved)


@contextlib.contextmanager
def real_python3_first():
    """Setup scripts run as "python3" from the host's search path; put the
    test interpreter's directory first so they skip the version-manager shim."""
    old = os.environ["PATH"]
    folder = os.path.dirname(PYTHON)
    if os.path.exists(os.path.join(folder, "python3")):
        os.environ["PATH"] = folder + os.pathsep + old
    try:
        yield
    finally:
        os.environ["PATH"] = old


class SetupPrePassTest(ChainTest):
    def test_setup_values_and_skipping_on_the_per_case_path(self):
        self.student("hw1.py", "def pair(): return [1, 2]\ndef echo(x): return x\n"
                               "def broken(): return float('nan')\n")
        prints_42 = self.teacher("prints_42.py", "print(42)\n")
        prints_word = self.teacher("prints_word.py", "print('hello')\n")
        fails = self.teacher("fails.py", "import sys\nsys.stderr.write('  cannot go on \\n')\nsys.exit(3)\n")
        marker = self.root / "third_step_ran"
        marks = self.teacher("marks.py", f"open({str(marker)!r}, 'w').close()\nprint(1)\n")

        def steps(*entries):
            out = ""
            for ident, key, value in entries:
                out += f'[[setup]]\nid = "{ident}"\n' + (f'{key} = "{value}"\n' if key else "")
            return out

        def echo_cases(*pairs):
            """One case per (argument, expected value); None leaves the case without expect."""
            return "".join(f'[[cases]]\nname = "c{i}"\nargs = [{a}]\n' + (f"expect = {e}\n" if e else "")
                           for i, (a, e) in enumerate(pairs))

        meta = 'function = "echo"\n'
        self.spec("a.toml", spec_toml("values", meta,
                                      steps(("data", "function", "pair"), ("nothing", None, None),
                                            ("n", "file", prints_42), ("w", "file", prints_word))
                                      + echo_cases(('"$data"', "[1, 2]"), ('"$nothing"', None), ('"$n"', "42"), ('"$w"', None),
                                                   ('"$NOPE"', "0"))))
        failing = steps(("data", "function", "pair"), ("bad", "function", "broken"), ("third", "file", marks))
        self.spec("b.toml", spec_toml("skipped", meta, failing + echo_cases(('"$data"', None), ("5", None))))
        self.spec("c.toml", spec_toml("flag cleared", meta, echo_cases(("7", "7"))))
        self.spec("d.toml", spec_toml("chain ignores the flag", meta,
                                      failing + echo_cases(('"$data"', "[1, 2]")) + 'function = "echo"\n'))
        self.spec("e.toml", spec_toml("script fails", meta, steps(("s", "file", fails)) + echo_cases(("1", "1"))))
        self.spec("f.toml", spec_toml("chain script fails", meta,
                                      steps(("s", "file", fails)) + echo_cases(("1", "1")) + 'function = "echo"\n'))

        with real_python3_first(), captured_stderr(self.root / "stderr.txt"):
            results = self.run_all()
        stderr = (self.root / "stderr.txt").read_text()

        self.assert_outcomes(results["values"], [
            ("c0", ("passed", "[1,2]", "[1,2]", None)),
            ("c1", ("passed", "null", None, None)),
            ("c2", ("passed", "42", "42", None)),
            ("c3", ("passed", "null", None, None)),
            # Unlike the chain path, an unknown reference becomes null here.
            ("c4", ("failed", "null", "0", "expected 0, got null")),
        ])
        skipped = ("error", None, None, "Skipped: setup step failed")
        self.assert_outcomes(results["skipped"], [("c0", skipped), ("c1", skipped)])
        self.assertEqual([c["elapsed_ms"] for c in results["skipped"]], [0, 0])
        self.assertFalse(marker.exists(), "no step runs after a failed one")
        self.assert_outcomes(results["flag cleared"], [("c0", ("passed", "7", "7", None))])
        self.assert_outcomes(results["chain ignores the flag"], [("c0", ("passed", "[1,2]", "[1,2]", None))])
        self.assert_outcomes(results["script fails"], [("c0", skipped)])
        # The student's report says why the script stopped the cases.
        self.assertEqual(results["script fails"][0]["failure"]["details"], f"Setup script '{fails}' failed: cannot go on")
        self.assertEqual(results["skipped"][0]["failure"]["details"], "")
        # The chain runs on without the script's values, and says why.
        self.assert_outcomes(results["chain script fails"], [("c0", ("passed", "1", "1", None))])
        self.assertIn(f"Setup script '{fails}' failed: cannot go on", results["chain script fails"][0]["note"])
        self.assertNotIn("note", results["chain ignores the flag"][0])
        # Once per run among the run's warnings: the class ran in the
        # default, fast and shared modes.
        self.assertEqual(stderr, f"[WARN] Setup script '{fails}' failed: cannot go on\n" * 3)


if __name__ == "__main__":
    unittest.main()
