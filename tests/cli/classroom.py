"""A scratch class (submissions and specifications) and the real tallyforge
binary to run on it. The build passes the binary in TF_TALLYFORGE and the
interpreter for students' code in TF_TEST_PYTHON."""

import html.parser
import os
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

TALLYFORGE = os.environ.get("TF_TALLYFORGE", "build/tallyforge")
PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)

# Upper bound for one run of the tool on these small classes; a run that
# hangs fails the test instead of the whole suite.
RUN_LIMIT_SECONDS = 300


class Classroom(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="tf-cli-")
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
        (self.tests / name).write_text(textwrap.dedent(text))

    def tool(self, *args, cwd=None):
        """Runs tallyforge with `args`; every path argument is a str."""
        return subprocess.run([TALLYFORGE, *args], capture_output=True, text=True,
                              timeout=RUN_LIMIT_SECONDS, cwd=cwd or self.root)

    def grade(self, *extra):
        return self.tool("grade", str(self.subs), "--tests", str(self.tests),
                         "--python", PYTHON, *extra)


class Page(html.parser.HTMLParser):
    """The structure of an HTML page: every start tag with its attributes,
    and the text, for assertions that do not depend on formatting."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tags = []  # (tag, attrs dict)
        self.text_parts = []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_data(self, data):
        self.text_parts.append(data)

    @property
    def text(self):
        return "".join(self.text_parts)

    def all(self, tag, **attrs):
        return [a for t, a in self.tags if t == tag and all(a.get(k) == v for k, v in attrs.items())]
