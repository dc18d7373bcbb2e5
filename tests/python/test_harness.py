"""The single-call harness on its own: run with a payload, answer read back.

The harness text is assembled as the build does it: notebook.py,
own_modules.py, harness_common.py and single_call.py joined by line ends. Children run as
the grader runs them: isolated mode, the sandbox's cleared environment,
resource limits, an empty standard input, the payload on descriptor 3 and
the answer on descriptor 4.
"""

import fcntl
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import threading
import types
import unittest

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)
SOURCE_DIR = pathlib.Path(os.environ.get("TF_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
HARNESS_DIR = SOURCE_DIR / "src" / "harness"

sys.path.insert(0, str(HARNESS_DIR))
import harness_common  # noqa: E402  (defines functions only; installs nothing)

SANDBOX_ENV = {"PATH": "/usr/bin:/usr/local/bin:/opt/homebrew/bin", "HOME": "/tmp",
               "PYTHONDONTWRITEBYTECODE": "1"}

# The allow-list as the grader documents it, independent of the harness's copy.
ALLOWED_120 = """
builtins sys io abc enum types typing dataclasses collections functools itertools operator copy copyreg
math cmath decimal fractions numbers random statistics
string re difflib textwrap unicodedata codecs encodings
json csv struct base64 binascii hashlib hmac
time datetime calendar zoneinfo
array heapq bisect queue graphlib
contextlib contextvars
inspect dis token tokenize ast symtable
traceback warnings errno faulthandler
importlib _thread __future__ _collections_abc _abc _functools _operator _io _json _string _struct _sre
sre_compile sre_constants sre_parse _locale _frozen_importlib _frozen_importlib_external _imp _warnings
_weakref _weakrefset _threading_local _codecs _signal _stat _opcode _typing genericpath posixpath ntpath
stat keyword reprlib pprint linecache
unittest doctest
pathlib fnmatch glob tempfile
secrets uuid ipaddress colorsys timeit py_compile compileall gzip bz2 lzma zipfile tarfile xml html
email logging argparse getopt configparser tomllib threading concurrent
""".split()

SUBMODULES = ["concurrent.futures", "xml.etree.ElementTree", "unittest.mock", "email.mime.text",
              "logging.handlers", "importlib.resources", "xml.dom.minidom", "html.parser",
              "collections.abc", "json.decoder", "encodings.idna"]


def harness_text():
    return "\n".join((HARNESS_DIR / name).read_text()
                     for name in ("notebook.py", "own_modules.py", "harness_common.py", "single_call.py"))


def sandbox_limits():
    for name, value in [("RLIMIT_CPU", 30), ("RLIMIT_FSIZE", 10 << 20), ("RLIMIT_NOFILE", 64),
                        ("RLIMIT_NPROC", 64)]:
        resource.setrlimit(getattr(resource, name), (value, value))


def high_pipe():
    """A pipe whose two ends are numbered above 4 (close-on-exec)."""
    ends = []
    for fd in os.pipe():
        ends.append(fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 5))
        os.close(fd)
    return ends


class HarnessTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def student(self, source, name="hw1.py"):
        path = self.dir / name
        path.write_text(source)
        return str(path)

    def run_harness(self, source, function="f", args=(), vars=None, allowed_imports=None, name="hw1.py"):
        """The harness's answer (the text on its result channel) for one
        call; what the student printed is left in self.printed."""
        payload = {"file": self.student(source, name), "function": function, "args": list(args),
                   "vars": vars or {}, "allowed_imports": allowed_imports or []}
        # Both pipes numbered above 4, so moving them onto 3 and 4 in the
        # child cannot clobber one another.
        payload_r, payload_w = high_pipe()
        result_r, result_w = high_pipe()

        def child_setup():
            sandbox_limits()
            os.dup2(payload_r, 3)
            os.dup2(result_w, 4)

        proc = subprocess.Popen([PYTHON, "-I", "-B", "-c", harness_text()], env=SANDBOX_ENV,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, cwd=self.dir, preexec_fn=child_setup, close_fds=False)
        os.close(payload_r)
        os.close(result_w)
        answer = []
        reader = threading.Thread(target=lambda: answer.append(os.fdopen(result_r, "rb").read()))
        reader.start()
        with os.fdopen(payload_w, "wb") as channel:
            channel.write(json.dumps(payload).encode())
        out, err = proc.communicate(timeout=60)
        reader.join()
        self.assertEqual(proc.returncode, 0, err)
        self.printed = out + err
        return answer[0].decode()

    def call(self, source, **kw):
        """The harness's result object for one call."""
        out = self.run_harness(source, **kw)
        lines = out.splitlines()
        self.assertEqual(len(lines), 1, out)
        return json.loads(lines[0])

    def assert_error(self, result, error_type, message, **extra):
        """The answer's error type and message; its traceback and the stage
        of a failed load, when it has them, only as far as `extra` names
        them."""
        result = {k: v for k, v in result.items() if k not in ("traceback", "stage") or k in extra}
        self.assertEqual(result, {"ok": False, "error_type": error_type, "error_message": message, **extra})


class WireFormatTest(HarnessTest):
    def test_result_objects_as_printed(self):
        cases = [
            ("def f(a, b): return [a, b]", [1, 2], '{"ok": true, "value": [1, 2], "type": "list"}\n'),
            ("def f(a, b): return a - b", [5, 3], '{"ok": true, "value": 2, "type": "int"}\n'),
            ("def f(): return (1, 'x')", [], '{"ok": true, "value": [1, "x"], "type": "tuple"}\n'),
            ("def f(): return {'b': 1.5, 'a': None}", [],
             '{"ok": true, "value": {"b": 1.5, "a": null}, "type": "dict"}\n'),
            ("def f(): return 'caf\u00e9'", [], '{"ok": true, "value": "caf\\u00e9", "type": "str"}\n'),
            ("def f(): return float('nan')", [], '{"ok": true, "value": NaN, "type": "float"}\n'),
        ]
        for source, args, expected in cases:
            with self.subTest(source=source):
                self.assertEqual(self.run_harness(source, args=args), expected)

    def test_printed_text_stays_out_of_the_answer(self):
        # A result-shaped line printed by the student is only printed text.
        out = self.run_harness("def f():\n    print('{\"ok\": true, \"value\": 2}')\n    return 1")
        self.assertEqual(out, '{"ok": true, "value": 1, "type": "int"}\n')
        self.assertEqual(self.printed, '{"ok": true, "value": 2}\n')

    def test_huge_text_is_written_in_pieces_as_one_document(self):
        out = self.run_harness("def f(): return 'caf\u00e9\\n' * 300000")
        self.assertEqual(json.loads(out), {"ok": True, "value": "caf\u00e9\n" * 300000, "type": "str"})

    def test_unserialisable_result_reports_the_conversion_error(self):
        self.assert_error(self.call("def f(): return {1, 2}"), "TypeError",
                          "Object of type set is not JSON serializable")


class FailurePathTest(HarnessTest):
    def test_failures_become_result_objects(self):
        # (source, function, error type, message, what else the answer says)
        cases = [
            ("x = 1\nraise ValueError('bad at load')\n", "f", "ValueError", "bad at load", {"stage": "load"}),
            ("def g(): pass\n", "nothing_like_it", "AttributeError",
             "Function 'nothing_like_it' not found; the file defines: g", {}),
            ("import math\nclass _Hidden: pass\n", "f", "AttributeError",
             "Function 'f' not found; the file defines no functions", {}),
            ("f = 3\n", "f", "TypeError", "'int' object is not callable", {}),
            ("def f(): return {}['k']\n", "f", "KeyError", "'k'",
             {"traceback": "Traceback (most recent call last):\n  File \"hw1.py\", line 1, in f\n"
                           "    def f(): return {}['k']\n                    ~~^^^^^\nKeyError: 'k'\n"}),
            ("import os\n", "f", "ImportError", "Module 'os' is not allowed in student code", {"stage": "load"}),
        ]
        for source, function, error_type, message, extra in cases:
            with self.subTest(source=source):
                self.assert_error(self.call(source, function=function), error_type, message, **extra)

    def test_syntax_error_is_reported_without_writing_bytecode(self):
        result = self.call("def f(:\n    return 1\n")
        self.assertEqual(result["error_type"], "SyntaxError")
        # The file is named as the student knows it, not by the folder it lies in.
        self.assertIn('  File "hw1.py", line 1', result["error_message"])
        self.assertNotIn(str(self.dir), result["error_message"])
        self.assertEqual(result["stage"], "syntax")
        self.assertIn("SyntaxError: invalid syntax", result["error_message"])
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["hw1.py"])

    def test_file_without_a_loader_cannot_be_loaded(self):
        self.assert_error(self.call("def f(): return 1\n", name="hw1.txt"), "ImportError", "Cannot load hw1.txt",
                          stage="load")

    def test_exit_is_answered_as_a_system_exit(self):
        # At the top level the file did not load; in the call the function
        # did not return. Either way the harness still answers.
        answer = json.loads(self.run_harness("print('x')\nexit(0)\ndef f(): return 1\n"))
        self.assertEqual(self.printed, "x\n")
        self.assert_error(answer, "SystemExit", "0", stage="exit")
        self.assertIn('File "hw1.py", line 2, in <module>', answer["traceback"])
        answer = json.loads(self.run_harness("import sys\ndef f():\n    sys.exit('bye')\n"))
        self.assert_error(answer, "SystemExit", "bye", exited=True)


class ModuleLoadTest(HarnessTest):
    def test_top_level_prints_are_the_students_and_input_returns_zero(self):
        # Top-level prints used to be swallowed to keep them out of the
        # answer; now they are captured with everything else printed.
        source = "print('noise')\nanswer = input('number? ')\ndef f(): return [answer, input()]\n"
        self.assertEqual(self.run_harness(source), '{"ok": true, "value": ["0", "0"], "type": "list"}\n')
        self.assertEqual(self.printed, "noise\n")

    def test_vars_are_visible_to_top_level_code(self):
        source = "DOUBLE = LIMIT * 2\ndef f(): return [DOUBLE, NAMES]\n"
        result = self.call(source, vars={"LIMIT": 5, "NAMES": ["a"]})
        self.assertEqual(result["value"], [10, ["a"]])

    def test_module_is_registered_so_dataclasses_work(self):
        source = ("from __future__ import annotations\nfrom dataclasses import dataclass\n"
                  "@dataclass\nclass P:\n    x: int\ndef f(): return P(3).x\n")
        self.assertEqual(self.call(source)["value"], 3)


class ImportGuardTest(HarnessTest):
    def test_imports_outside_the_list_are_refused_at_load_and_at_call(self):
        cases = [
            ("import os\ndef f(): pass\n", "os"),
            ("import os.path\ndef f(): pass\n", "os.path"),
            ("import subprocess\ndef f(): pass\n", "subprocess"),
            ("from socket import socket\ndef f(): pass\n", "socket"),
            ("from . import sibling\ndef f(): pass\n", ""),
            ("from .helpers import thing\ndef f(): pass\n", "helpers"),
            ("__import__('os')\ndef f(): pass\n", "os"),
            ("def f():\n    import socket\n", "socket"),
        ]
        for source, name in cases:
            with self.subTest(source=source):
                self.assert_error(self.call(source), "ImportError", f"Module '{name}' is not allowed in student code")

    def test_allowed_imports_extend_the_list_by_first_component(self):
        source = "import os.path\nimport subprocess\ndef f(): return os.path.basename('/a/b')\n"
        self.assertEqual(self.call(source, allowed_imports=["os", "subprocess"])["value"], "b")

    def test_allowed_modules_load_with_whatever_they_import_themselves(self):
        source = ("import random, tempfile, decimal, pathlib\n"
                  "def f():\n"
                  "    with tempfile.TemporaryDirectory() as d:\n"
                  "        made = pathlib.Path(d).is_dir()\n"
                  "    return [made, random.Random(7).randint(1, 1), str(decimal.Decimal('1.10')),\n"
                  "            len('\u00e9'.encode('cp1252'))]\n")
        self.assertEqual(self.call(source)["value"], [True, 1, "1.10", 1])

    def test_the_harness_list_is_the_documented_list(self):
        self.assertEqual(len(ALLOWED_120), 120)
        self.assertEqual(harness_common._TF_ALLOWED_BASE, frozenset(ALLOWED_120))

    def test_every_listed_module_and_submodule_imports_from_student_code(self):
        lines = ["def f():", "    failed = []"]
        for name in ALLOWED_120 + SUBMODULES:
            lines += ["    try:", f"        import {name}", "    except Exception as e:",
                      f"        failed.append('{name}: ' + repr(e))"]
        lines += ["    return failed", ""]
        self.assertEqual(self.call("\n".join(lines))["value"], [])

    def test_listed_modules_work_when_used(self):
        source = ("import concurrent.futures, statistics, hashlib, csv, io, uuid, logging, copy\n"
                  "def f():\n"
                  "    with concurrent.futures.ThreadPoolExecutor(2) as ex:\n"
                  "        squares = list(ex.map(lambda x: x * x, [1, 2, 3]))\n"
                  "    rows = list(csv.reader(io.StringIO('a,b\\n')))\n"
                  "    logging.getLogger('x').info('quiet')\n"
                  "    return [squares, statistics.mean([1, 2, 3]), hashlib.sha256(b'').hexdigest()[:8],\n"
                  "            rows, len(str(uuid.uuid4())), copy.deepcopy({'k': [1]})]\n")
        self.assertEqual(self.call(source)["value"],
                         [[1, 4, 9], 2, "e3b0c442", [["a", "b"]], 36, {"k": [1]}])


class GuardFunctionTest(unittest.TestCase):
    """The guard judged directly, by who imports what."""

    def test_the_importer_decides_whether_the_name_is_judged(self):
        guard = harness_common._tf_import_guard
        self.assertIs(guard("os", {"__name__": "random"}), os)
        self.assertIs(guard("os", {"__name__": "xml.etree.ElementTree"}), os)
        self.assertIs(guard("json", {"__name__": "student_mod"}), json)
        for importer in [{"__name__": "student_mod"}, None, {}, {"__name__": 5}]:
            with self.subTest(importer=importer):
                with self.assertRaisesRegex(ImportError, r"^Module 'os' is not allowed in student code$"):
                    guard("os", importer)

    def test_install_and_remove_restore_the_previous_import(self):
        import builtins
        before = builtins.__import__
        try:
            harness_common._tf_install_import_guard(["extra_mod"])
            self.assertIs(builtins.__import__, harness_common._tf_import_guard)
            self.assertIn("extra_mod", harness_common._TF_ALLOWED)
        finally:
            harness_common._tf_remove_import_guard()
            harness_common._TF_ALLOWED.discard("extra_mod")
        self.assertIs(builtins.__import__, before)


def module_of(source):
    module = types.ModuleType("student_mod")
    exec(source, module.__dict__)
    return module


class FuzzyLookupTest(unittest.TestCase):
    def test_lookup_table(self):
        cases = [
            # (module source, wanted name, argument count, expected name or None)
            ("def calcSum(a, b): return a + b", "calc_sum", 2, "calcSum"),
            ("def solve(x): pass\ndef solver(x): pass", "solve", 1, "solve"),
            ("def abd(x): pass\ndef abc(x): pass", "abx", 1, "abc"),  # tie: alphabetical
            ("def totals(a, b): pass\ndef totalz(a): pass", "total", 1, "totalz"),  # argument bonus
            ("def areab(r, s): pass\ndef areac(self, r): pass", "aread", 1, "areac"),  # self not counted
            ("tally = dict\ndef tallz(a): pass", "tall", 1, "tallz"),  # no signature, no bonus
            ("tally = dict", "tall", 1, "tally"),
            ("def xyz(): pass", "compute", 0, None),
            ("def _compute(x): pass\ncomputed = 5", "compute", 1, None),
            ("", "compute", 0, None),
        ]
        for source, wanted, nargs, expected in cases:
            with self.subTest(source=source, wanted=wanted):
                found = harness_common._fuzzy_lookup(module_of(source), wanted, nargs)
                self.assertEqual(found and found[1], expected)

    def test_exact_name_wins_even_when_not_callable(self):
        module = module_of("calc_sum = None\ndef calcSum(a, b): pass")
        self.assertEqual(harness_common._fuzzy_lookup(module, "calc_sum", 2), (None, "calc_sum"))


if __name__ == "__main__":
    unittest.main()
