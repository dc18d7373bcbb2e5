"""A scratch submission directory and tests directory for end-to-end runs."""

import os
import pathlib
import sys
import tempfile
import textwrap
import unittest

import _tallyforge as tf

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)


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
        return tf.run([str(self.subs)], str(self.tests), python=PYTHON, **kwargs)
