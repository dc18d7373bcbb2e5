"""The module frame: __all__, the calling convention, TestSpec and load_spec."""

import inspect
import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

import _tallyforge as tf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from workspace import PYTHON  # noqa: E402

MINIMAL = 'cases = []\n[meta]\nname = "N"\nfile = "hw1.py"\nlanguage = "python"\n'


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, data):
        path = self.dir / name
        path.write_bytes(data.encode() if isinstance(data, str) else data)
        return str(path)


class ModuleTest(unittest.TestCase):
    def test_all_lists_names_in_registration_order(self):
        names = ["TestSpec", "StudentResult", "discover", "load_spec", "run", "grade", "check"]
        self.assertEqual(tf.__all__, names)
        for name in names:
            self.assertTrue(hasattr(tf, name), name)
        self.assertEqual([getattr(tf, n).__module__ for n in names], ["_tallyforge"] * len(names))

    def test_docstrings_embed_signatures(self):
        self.assertEqual(str(inspect.signature(tf.load_spec)), "(path)")
        self.assertEqual(tf.load_spec.__doc__, "Load a test specification from a TOML file.")
        self.assertEqual(tf.TestSpec.__doc__, "A test specification loaded from a TOML file.")
        self.assertEqual(tf.StudentResult.__doc__, "Grading results for a single student.")
        self.assertEqual(str(inspect.signature(tf.StudentResult.to_dict)), "(self, /)")

    def test_classes_have_no_python_constructor(self):
        for cls, name in [(tf.TestSpec, "TestSpec"), (tf.StudentResult, "StudentResult")]:
            with self.assertRaises(TypeError) as ctx:
                cls()
            self.assertEqual(str(ctx.exception), f"No constructor defined for {name}")


class ModuleStateTest(TempDirTest):
    def test_classes_outlive_the_module_attributes(self):
        # The module makes instances of the classes it keeps itself: a host
        # program that deletes the attributes must not leave it holding
        # freed classes. A child interpreter runs it, as the fault is a crash.
        path = self.write("s.toml", MINIMAL)
        script = textwrap.dedent(f"""
            import gc, weakref, _tallyforge as tf
            classes = [weakref.ref(tf.TestSpec), weakref.ref(tf.StudentResult)]
            del tf.TestSpec, tf.StudentResult
            gc.collect()
            print([c() is not None for c in classes])
            spec = tf.load_spec({path!r})
            print(type(spec) is classes[0](), repr(spec))
        """)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        run = subprocess.run([PYTHON, "-c", script], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, "[True, True]\nTrue TestSpec(name='N', file='hw1.py', cases=0)\n")


class ArgumentTest(TempDirTest):
    def test_call_shape_errors_are_type_errors(self):
        path = self.write("a.toml", MINIMAL)
        for call in [lambda: tf.load_spec(),
                     lambda: tf.load_spec(path, path),
                     lambda: tf.load_spec(path, path=path),
                     lambda: tf.load_spec(paths=path),
                     lambda: tf.load_spec(path, extra=1)]:
            with self.assertRaises(TypeError):
                call()
        self.assertEqual(tf.load_spec(path=path).name, "N")

    def test_text_parameters_accept_only_str(self):
        path = self.write("a.toml", MINIMAL)
        for bad in [pathlib.Path(path), path.encode(), 5, None]:
            with self.assertRaises(TypeError) as ctx:
                tf.load_spec(bad)
            self.assertTrue(str(ctx.exception).startswith("argument 'path': "), str(ctx.exception))

    def test_text_with_a_nul_character_is_refused(self):
        # A C path stops at the NUL: "a.toml\0junk" would quietly load a.toml.
        path = self.write("a.toml", MINIMAL)
        here = str(self.dir)
        calls = [
            ("path", lambda: tf.load_spec(path + "\0junk")),
            ("paths", lambda: tf.discover([here, here + "\0x"])),
            ("submissions", lambda: tf.run([here + "\0"], here)),
            ("tests", lambda: tf.run([], here + "\0x")),
            ("python", lambda: tf.grade([], here, python="python3\0")),
            ("policy", lambda: tf.grade([], here, policy="linear\0x")),
        ]
        for param, call in calls:
            with self.subTest(param):
                with self.assertRaises(ValueError) as ctx:
                    call()
                self.assertEqual(str(ctx.exception), f"argument '{param}': embedded null character")


class TestSpecTest(TempDirTest):
    def test_properties_and_repr(self):
        path = self.write("s.toml", 'cases = [{name = "a"}, {name = "b", parametrize = {count = 9}}]\n'
                                    '[meta]\nname = "it\'s"\nfile = "hw1.py"\nlanguage = "python"\n')
        spec = tf.load_spec(path)
        self.assertEqual((spec.name, spec.file, spec.language, spec.function, spec.num_cases),
                         ("it's", "hw1.py", "python", None, 2))
        self.assertEqual(repr(spec), "TestSpec(name='it's', file='hw1.py', cases=2)")
        with self.assertRaises(AttributeError):
            spec.name = "x"

    def test_function_and_imports_as_written(self):
        # TestSpec shows no imports, so a run shows them: the case's first
        # argument exists only in the teacher module named by a path relative
        # to the specification, read from a working directory elsewhere.
        tests = self.dir / "tests"
        (tests / "lib").mkdir(parents=True)
        (tests / "lib" / "u.py").write_text("BASE = 40\n")
        text = ('[meta]\nname = "N"\nfile = "hw1.py"\nlanguage = "python"\n'
                'function = "add"\nimports = ["lib/u.py"]\n'
                '[[cases]]\nname = "c"\nargs = ["$BASE", 2]\nexpect = 42\n')
        spec = tf.load_spec(self.write("tests/s.toml", text))
        self.assertEqual((spec.function, spec.num_cases), ("add", 1))
        subs = self.dir / "subs"
        subs.mkdir()
        (subs / "alice_hw1.py").write_text("def add(a, b):\n    return a + b\n")
        old = os.getcwd()
        os.chdir(subs)
        try:
            report = tf.run([str(subs)], str(tests), python=PYTHON)["alice"]
        finally:
            os.chdir(old)
        case = report["test_results"][0]["cases"][0]
        self.assertEqual((case["status"], case["actual"]), ("passed", "42"), case)


class LoadSpecErrorTest(TempDirTest):
    def test_read_failures_are_file_not_found(self):
        cases = [
            (str(self.dir / "missing.toml"), "No such file or directory (os error 2)"),
            (str(self.dir), "Is a directory (os error 21)"),
            (self.write("bad.toml", b"cases = []\n\xff\n"), "stream did not contain valid UTF-8"),
        ]
        for path, message in cases:
            with self.assertRaises(FileNotFoundError) as ctx:
                tf.load_spec(path)
            self.assertEqual(str(ctx.exception), message)

    def test_schema_failure_is_value_error_with_position(self):
        path = self.write("s.toml", '[meta]\nname = "x"\nfile = "f"\nlanguage = "p"\n')
        with self.assertRaises(ValueError) as ctx:
            tf.load_spec(path)
        self.assertEqual(str(ctx.exception),
                         "TOML parse error at line 1, column 1\n  |\n1 | [meta]\n  | ^^^^^^\nmissing field `cases`\n")

    def test_syntax_failure_is_value_error(self):
        path = self.write("s.toml", "[meta\n")
        with self.assertRaises(ValueError) as ctx:
            tf.load_spec(path)
        self.assertTrue(str(ctx.exception).startswith("TOML parse error at line 1, column"))

    def test_relative_path_uses_current_directory(self):
        self.write("rel.toml", MINIMAL)
        old = os.getcwd()
        os.chdir(self.dir)
        try:
            self.assertEqual(tf.load_spec("rel.toml").name, "N")
        finally:
            os.chdir(old)


class CheckTest(TempDirTest):
    """check() is the audit as data: one dict per finding."""

    def test_findings_are_dicts_with_severity_file_case_and_message(self):
        (self.dir / "tests").mkdir()
        (self.dir / "solution").mkdir()
        self.write("solution/hw1.py", "def add(a, b):\n    return a + b\n")
        self.write("tests/01.toml", MINIMAL.replace("cases = []\n", "") + 'function = "ad"\n'
                   '[[cases]]\nname = "one"\nargs = [1, 2]\nexpected = 3\n'
                   '[[cases]]\nname = "two"\nargs = [2, 2]\n')
        found = tf.check(str(self.dir / "tests"), str(self.dir / "solution"), python=PYTHON)
        self.assertEqual(found, [
            {"severity": "error", "file": "01.toml", "case": "one",
             "message": "unknown key `expected` in case 1 of 01.toml; did you mean `expect`?"},
            {"severity": "warning", "file": "01.toml", "case": "two",
             "message": "no `expect` in case 2 of 01.toml: the case passes only when the function returns None; "
                        "add `expect`, `expect_error` or a `check` that needs no expected value"},
            {"severity": "error", "file": "01.toml", "case": None,
             "message": "the reference hw1.py has no function `ad` (`function` in [meta] of 01.toml): students "
                        "would be graded on whatever function has the closest name; fix the name; did you mean "
                        "`add`?"},
            {"severity": "error", "file": None, "case": None,
             "message": "reference not graded: fix the problems above first"},
        ])

    def test_a_clean_folder_gives_an_empty_list_and_a_missing_one_raises(self):
        (self.dir / "tests").mkdir()
        self.write("tests/01.toml", MINIMAL.replace("cases = []\n", "") + '[[cases]]\nname = "runs"\n'
                   'expected_stdout = ""\n')
        self.assertEqual(tf.check(str(self.dir / "tests"), python=PYTHON), [])
        self.assertEqual(tf.check(str(self.dir / "tests"), None, python="python9-tf")[0]["severity"], "error")
        with self.assertRaisesRegex(RuntimeError, "not a directory"):
            tf.check(str(self.dir / "nope"))


if __name__ == "__main__":
    unittest.main()
