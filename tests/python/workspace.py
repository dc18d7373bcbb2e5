"""A scratch submission directory and tests directory for end-to-end runs."""

import os
import pathlib
import sys
import tempfile
import textwrap
import unittest

import _tallyforge as tf

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)


def without_times(reports):
    """The reports of run() without the case times, which differ between any
    two runs."""
    return {student: {**report, "test_results": [
        {**result, "cases": [{k: v for k, v in case.items() if k != "elapsed_ms"} for case in result["cases"]]}
        for result in report["test_results"]]} for student, report in reports.items()}


def statuses_of(report):
    return [[case["status"] for case in result["cases"]] for result in report["test_results"]]


def run_both_modes(test, *args, varying=(), **kwargs):
    """run() in the default mode, then in fast mode and in shared mode (one
    interpreter per student); fails `test` unless all give the same reports
    (but for case times). Students in `varying` race with themselves (their
    reports differ from run to run in any mode): only their statuses are
    compared. Returns the default mode's reports."""
    default = tf.run(*args, **kwargs)
    test.maxDiff = None
    for mode, options in [("fast", {"fast": True}), ("shared", {"isolation": "student"})]:
        other = tf.run(*args, **options, **kwargs)
        for student in varying:
            test.assertEqual(statuses_of(other.pop(student)), statuses_of(default[student]), f"{mode}: {student}")
        test.assertEqual(without_times(other), without_times({k: v for k, v in default.items() if k not in varying}),
                         f"{mode} mode reported differently")
    return default


class Workspace(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._tmp.name)
        self.subs = self.root / "subs"
        self.tests = self.root / "tests"
        self.subs.mkdir()
        self.tests.mkdir()

    def tearDown(self):
        self._tmp.cleanup()

    def student(self, name, source):
        (self.subs / name).write_text(textwrap.dedent(source))

    def spec(self, name, text):
        (self.tests / name).write_text(text)

    def run_class(self, **kwargs):
        """Runs the class; unless `fast` is given, in both modes, checking that
        they agree."""
        if "fast" in kwargs:
            return tf.run([str(self.subs)], str(self.tests), python=PYTHON, **kwargs)
        return run_both_modes(self, [str(self.subs)], str(self.tests), python=PYTHON, **kwargs)
