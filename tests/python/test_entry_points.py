"""discover, run and grade end to end, and interrupting a run."""

import inspect
import os
import signal
import subprocess
import sys
import textwrap
import time
import unittest

import _tallyforge as tf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import Workspace  # noqa: E402

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)

SPEC = """\
[meta]
name = "{name}"
file = "hw.py"
language = "python"
function = "add"

[[cases]]
name = "one"
args = [1, 2]
expect = 3

[[cases]]
name = "two"
args = [2, 2]
expect = 4
timeout = {timeout}
"""


class SignatureTest(unittest.TestCase):
    def test_signatures_and_keyword_only_parameters(self):
        self.assertEqual(str(inspect.signature(tf.run)), "(submissions, tests, *, timeout=10, python='python3')")
        self.assertEqual(str(inspect.signature(tf.grade)),
                         "(submissions, tests, *, timeout=10, python='python3', policy='linear')")
        self.assertEqual(str(inspect.signature(tf.discover)), "(paths)")
        self.assertEqual(tf.__all__, ["TestSpec", "StudentResult", "discover", "load_spec", "run", "grade"])
        with self.assertRaises(TypeError):
            tf.run([], "t", 5)  # timeout is keyword-only

    def test_argument_conversion(self):
        with self.assertRaises(TypeError) as ctx:
            tf.discover("subs")
        self.assertEqual(str(ctx.exception), "argument 'paths': Can't extract `str` to `Vec`")
        with self.assertRaises(TypeError) as ctx:
            tf.discover(["a", 1])
        self.assertTrue(str(ctx.exception).startswith("argument 'paths': "))
        with self.assertRaises(OverflowError):
            tf.run([], "t", timeout=-1)
        with self.assertRaises(TypeError) as ctx:
            tf.run([], "t", timeout=1.5)
        self.assertTrue(str(ctx.exception).startswith("argument 'timeout': "))
        with self.assertRaises(TypeError):
            tf.grade([], "t", policy=None)


class RunTest(Workspace):
    def test_reports_in_sorted_key_order(self):
        self.student("bob_hw.py", "def add(a, b):\n    return a - b\n")
        self.student("alice_hw.py", "def add(a, b):\n    return a + b\n")
        self.spec("a.toml", SPEC.format(name="adder", timeout=2))
        result = self.run_class(timeout=5)
        self.assertEqual(list(result), ["alice", "bob"])
        alice = result["alice"]
        self.assertEqual(list(alice), ["backend_name", "final_grade", "lint_score", "student_id", "student_name",
                                       "test_results"])
        self.assertEqual((alice["backend_name"], alice["final_grade"], alice["student_name"], alice["lint_score"]),
                         ("python", None, None, None))
        case = alice["test_results"][0]["cases"][0]
        self.assertEqual(list(case), ["actual", "case_name", "elapsed_ms", "expected", "failure", "status"])
        self.assertEqual((case["status"], case["actual"], case["expected"]), ("passed", "3", "3"))
        bob = result["bob"]["test_results"][0]["cases"][1]
        self.assertEqual(bob["failure"], {"details": "", "message": "expected 4, got 0"})

    def test_empty_submissions_and_errors(self):
        self.spec("a.toml", SPEC.format(name="adder", timeout=2))
        self.assertEqual(tf.run([], str(self.tests), python=PYTHON), {})
        self.assertEqual(tf.grade([], str(self.tests), python=PYTHON), [])
        missing = str(self.root / "nope")
        with self.assertRaises(RuntimeError) as ctx:
            tf.run([str(self.subs)], missing, python=PYTHON)
        self.assertEqual(str(ctx.exception), f"not a directory: {missing}")
        with self.assertRaises(RuntimeError) as ctx:
            tf.grade([missing], missing, python=PYTHON)  # discovery is reported first
        self.assertEqual(str(ctx.exception), f"not a directory: {missing}")
        self.spec("b.toml", "[meta]\n")
        with self.assertRaises(RuntimeError) as ctx:
            tf.run([str(self.subs)], str(self.tests), python=PYTHON)
        self.assertTrue(str(ctx.exception).startswith(f"TOML parse error in {self.tests / 'b.toml'}: "))

    def test_lint_runs_once_on_the_first_file(self):
        self.student("alice_hw.py", "def add(a, b):\n    return a + b  # TODO\n")
        self.student("alice_zz.py", "# TODO\n# TODO\n")
        lint = '\n[lint]\ncommand = "grep TODO {file}"\nmax_warnings = 4\n'
        self.spec("a.toml", SPEC.format(name="a", timeout=2) + lint)
        self.spec("b.toml", SPEC.format(name="b", timeout=2) + '\n[lint]\ncommand = "grep -c add {file}"\n')
        report = self.run_class()["alice"]
        self.assertEqual(report["lint_score"], 75.0)
        self.assertEqual([r["spec_name"] for r in report["test_results"]], ["a", "b"])


class GradeTest(Workspace):
    def test_sorted_results_and_repr(self):
        self.student("b_hw.py", "def add(a, b):\n    return a + b\n")
        self.student("a_hw.py", "def add(a, b):\n    return 3\n")
        self.spec("a.toml", SPEC.format(name="adder", timeout=2))
        results = tf.grade([str(self.subs)], str(self.tests), python=PYTHON, policy="linear")
        self.assertEqual([r.student_id for r in results], ["a", "b"])
        a = results[0]
        self.assertEqual((a.passed, a.total, a.pass_rate, a.grade, a.name), (1, 2, 50.0, 80.0, None))
        self.assertIsInstance(a.grade, float)
        self.assertEqual(repr(a), "StudentResult(id='a', grade=80.0, passed=1/2)")
        d = a.to_dict()
        self.assertEqual(d["final_grade"], 80.0)
        self.assertEqual(d["student_id"], "a")
        unknown = tf.grade([str(self.subs)], str(self.tests), python=PYTHON, policy="Linear")
        self.assertEqual(unknown[0].grade, 50.0)


class DiscoverTest(Workspace):
    def test_files_per_student_in_path_order(self):
        self.student("alice_b.py", "")
        self.student("alice_a.py", "")
        self.student("bob_x.py", "")
        found = tf.discover([str(self.subs)])
        self.assertEqual(sorted(found), ["alice", "bob"])
        self.assertEqual(found["alice"], [str(self.subs / "alice_a.py"), str(self.subs / "alice_b.py")])
        with self.assertRaises(RuntimeError):
            tf.discover([str(self.root / "missing")])


class InterruptTest(Workspace):
    def test_ctrl_c_kills_every_child_and_raises(self):
        self.student("alice_hw.py", "import time\ndef add(a, b):\n    time.sleep(60)\n")
        self.student("bob_hw.py", "import time\ndef add(a, b):\n    time.sleep(60)\n")
        self.spec("a.toml", SPEC.format(name="slow", timeout=60))
        marker = "tf-interrupt-marker"
        script = textwrap.dedent(f"""
            import sys, _tallyforge as tf
            sys.argv.append({marker!r})
            print("started", flush=True)
            try:
                tf.run([{str(self.subs)!r}], {str(self.tests)!r}, timeout=60, python={PYTHON!r})
            except KeyboardInterrupt:
                print("interrupted", flush=True)
        """)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        proc = subprocess.Popen([PYTHON, "-c", script], stdout=subprocess.PIPE, text=True, env=env)
        self.assertEqual(proc.stdout.readline().strip(), "started")
        time.sleep(1.0)  # let the students' children start
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, _ = proc.communicate(timeout=10)
        self.assertLess(time.monotonic() - sent, 2.0)
        self.assertEqual(out.strip(), "interrupted")
        # No child of the run is left: nothing runs the student file any more.
        leftover = subprocess.run(["pgrep", "-f", str(self.subs)], capture_output=True, text=True).stdout
        self.assertEqual(leftover.strip(), "")


if __name__ == "__main__":
    unittest.main()
