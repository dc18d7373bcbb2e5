"""discover, run and grade end to end, progress, interrupting a run, and
what a run must not do to the host program (hold the interpreter lock,
depend on its locale)."""

import inspect
import locale
import os
import signal
import subprocess
import sys
import textwrap
import threading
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

ONE_CASE = """\
[meta]
name = "adder"
file = "hw.py"
language = "python"
function = "add"

[[cases]]
name = "one"
args = [1, 2]
expect = 3
"""

ADD = "def add(a, b):\n    return a + b\n"


class SignatureTest(unittest.TestCase):
    def test_signatures_and_keyword_only_parameters(self):
        self.assertEqual(str(inspect.signature(tf.run)),
                         "(submissions, tests, *, timeout=10, python='python3', layout='flat', sandbox='auto', "
                         "fast=False, isolation='case', seed=0, exact_names=False, progress=None)")
        self.assertEqual(str(inspect.signature(tf.grade)),
                         "(submissions, tests, *, timeout=10, python='python3', policy='auto', layout='flat', "
                         "sandbox='auto', fast=False, isolation='case', seed=0, exact_names=False, progress=None)")
        self.assertEqual(str(inspect.signature(tf.discover)), "(paths, *, layout='flat')")
        self.assertEqual(tf.__all__, ["TestSpec", "StudentResult", "discover", "load_spec", "run", "grade", "check"])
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
        with self.assertRaises(TypeError) as ctx:
            tf.run([], "t", progress=5)
        self.assertEqual(str(ctx.exception), "argument 'progress': 'int' object is not callable")
        with self.assertRaises(TypeError) as ctx:
            tf.grade([], "t", fast=1)
        self.assertEqual(str(ctx.exception), "argument 'fast': expected True or False, got 'int'")
        with self.assertRaises(ValueError) as ctx:
            tf.grade([], "t", sandbox="namespace")
        self.assertEqual(str(ctx.exception),
                         "argument 'sandbox': expected \"auto\", \"namespaces\" or \"none\", got 'namespace'")
        for call in (tf.run, tf.grade):
            with self.assertRaises(ValueError) as ctx:
                call([], "t", isolation="students")
            self.assertEqual(str(ctx.exception), "argument 'isolation': expected \"case\" or \"student\", got 'students'")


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

    def test_names_matched_by_similarity_are_noted_passed_or_not(self):
        self.student("alice_hw_final.py", "def ad_d(a, b):\n    return a + b\n")
        self.student("bob_hw.py", "def add(a, b):\n    return a - b\n")
        self.spec("a.toml", SPEC.format(name="adder", timeout=2))
        # A case naming its function takes the chain path.
        self.spec("b.toml", SPEC.format(name="chained", timeout=2).replace('name = "one"',
                                                                           'name = "one"\nfunction = "add"'))
        result = self.run_class(timeout=5)
        file_note = ("Your file 'alice_hw_final.py' was used for 'hw.py': no file has that name, and this one's "
                     "name is the closest.")
        function_note = ("Your function 'ad_d' was called for 'add': no function has that name, and this one's "
                         "name is the closest.")
        for spec in result["alice"]["test_results"]:
            with self.subTest(spec=spec["spec_name"]):
                self.assertEqual([(c["status"], c["note"]) for c in spec["cases"]],
                                 [("passed", file_note + "\n" + function_note)] * len(spec["cases"]))
        for spec in result["bob"]["test_results"]:
            self.assertEqual([c for c in spec["cases"] if "note" in c], [])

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


class ProgressTest(Workspace):
    def test_called_on_the_calling_thread_as_each_student_finishes(self):
        for name in ["carol", "alice", "bob"]:
            self.student(f"{name}_hw.py", ADD)
        self.spec("a.toml", ONE_CASE)
        for entry in [tf.run, tf.grade]:
            with self.subTest(entry.__name__):
                calls = []

                def progress(done, total, student_id):
                    calls.append((threading.get_ident(), done, total, student_id))

                result = entry([str(self.subs)], str(self.tests), python=PYTHON, progress=progress)
                self.assertEqual(len(result), 3)
                self.assertEqual([c[1:3] for c in calls], [(1, 3), (2, 3), (3, 3)])
                self.assertEqual(sorted(c[3] for c in calls), ["alice", "bob", "carol"])
                self.assertEqual({c[0] for c in calls}, {threading.get_ident()})
        self.assertEqual(len(tf.run([str(self.subs)], str(self.tests), python=PYTHON, progress=None)), 3)

    def test_an_exception_from_progress_stops_the_run_and_propagates(self):
        # "a" returns at once; every other student records that it started,
        # then sleeps far beyond the test. There are more sleepers than
        # students may run at once, so a run that went on after the
        # exception would start them all.
        started = self.root / "started"
        self.student("a_hw.py", ADD)
        sleepers = len(os.sched_getaffinity(0)) + 2
        for i in range(sleepers):
            self.student(f"s{i:02}_hw.py", f"""
                import time
                def add(a, b):
                    with open({str(started)!r}, "a") as f:
                        f.write("s{i:02}\\n")
                    time.sleep(120)
            """)
        self.spec("a.toml", ONE_CASE)

        class Stop(Exception):
            pass

        calls = []

        def progress(done, total, student_id):
            calls.append(student_id)
            raise Stop(student_id)

        with self.assertRaises(Stop) as ctx:
            tf.grade([str(self.subs)], str(self.tests), timeout=30, python=PYTHON, progress=progress)
        self.assertEqual(str(ctx.exception), "a")
        self.assertEqual(calls, ["a"])
        began = started.read_text().split() if started.exists() else []
        self.assertLess(len(began), sleepers)
        leftover = subprocess.run(["pgrep", "-f", str(self.subs)], capture_output=True, text=True).stdout
        self.assertEqual(leftover.strip(), "")


class LockReleaseTest(Workspace):
    TICKS = 100

    def test_python_threads_run_while_students_are_graded(self):
        # The student's function returns only once a thread of this process
        # has ticked TICKS times (about a second) and then written a file:
        # while grade holds the interpreter lock that thread cannot tick and
        # the case times out instead of passing.
        ticked = self.root / "ticked"
        self.student("alice_hw.py", f"""
            import time
            def add(a, b):
                while True:
                    try:
                        open({str(ticked)!r}).close()
                        return a + b
                    except OSError:
                        time.sleep(0.01)
        """)
        self.spec("a.toml", ONE_CASE)
        ticks = 0
        stop = threading.Event()

        def ticker():
            nonlocal ticks
            while not stop.is_set():
                ticks += 1
                if ticks == self.TICKS:
                    ticked.write_text("")
                time.sleep(0.01)

        thread = threading.Thread(target=ticker)
        thread.start()
        try:
            # The student waits for a file of the host's, out of a sandboxed
            # child's sight.
            results = tf.grade([str(self.subs)], str(self.tests), timeout=20, python=PYTHON, sandbox="none")
            ticks_at_return = ticks
        finally:
            stop.set()
            thread.join()
        self.assertEqual((results[0].passed, results[0].total), (1, 1), results[0].to_dict())
        self.assertGreaterEqual(ticks_at_return, self.TICKS)


def make_comma_locale(directory):
    """Compiles, into `directory`, a locale whose decimal point is a comma
    (as in de_DE) and returns its name for LOCPATH=directory, or raises
    unittest.SkipTest saying why it cannot be made here."""
    source = directory / "comma.src"
    directory.mkdir()
    source.write_text('LC_NUMERIC\ndecimal_point ","\nthousands_sep "."\ngrouping 3;3\nEND LC_NUMERIC\n')
    name = "tf_comma.UTF-8"
    try:
        # -c: the other categories are left undefined on purpose, which
        # localedef reports as warnings (exit status 1).
        made = subprocess.run(["localedef", "-c", "-i", str(source), "-f", "UTF-8", str(directory / name)],
                              capture_output=True, text=True, timeout=120)
    except OSError as e:
        raise unittest.SkipTest(f"localedef cannot run: {e}")
    if not (directory / name / "LC_NUMERIC").exists():
        raise unittest.SkipTest(f"localedef made no LC_NUMERIC: {made.stderr.strip()}")
    return name


class LocaleTest(Workspace):
    def test_numbers_read_and_print_the_same_in_a_comma_locale(self):
        name = make_comma_locale(self.root / "locales")
        self.student("alice_hw.py", "def half(x):\n    return x / 2\n")
        self.spec("a.toml", textwrap.dedent("""\
            [meta]
            name = "half"
            file = "hw.py"
            language = "python"
            function = "half"

            [[cases]]
            name = "exact"
            args = [5]
            expect = 2.5

            [[cases]]
            name = "wrong"
            args = [3]
            expect = 9.0
        """))
        saved_locpath = os.environ.get("LOCPATH")
        saved_numeric = locale.setlocale(locale.LC_NUMERIC)
        os.environ["LOCPATH"] = str(self.root / "locales")
        try:
            try:
                locale.setlocale(locale.LC_NUMERIC, name)
            except locale.Error as e:
                self.skipTest(f"the comma locale does not load: {e}")
            self.assertEqual(locale.localeconv()["decimal_point"], ",")
            results = tf.grade([str(self.subs)], str(self.tests), python=PYTHON)
        finally:
            locale.setlocale(locale.LC_NUMERIC, saved_numeric)
            if saved_locpath is None:
                del os.environ["LOCPATH"]
            else:
                os.environ["LOCPATH"] = saved_locpath
        alice = results[0]
        cases = alice.to_dict()["test_results"][0]["cases"]
        self.assertEqual([(c["status"], c["actual"]) for c in cases], [("passed", "2.5"), ("failed", "1.5")])
        self.assertEqual(repr(alice), "StudentResult(id='alice', grade=80.0, passed=1/2)")


if __name__ == "__main__":
    unittest.main()
