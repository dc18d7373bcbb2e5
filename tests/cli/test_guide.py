"""The teacher's guide stays true: its quick start runs as written and
prints what the guide shows, and every TOML example loads and passes
`tallyforge check` but for files that only exist on a teacher's disk."""

import os
import pathlib
import re
import subprocess

from classroom import Classroom, PYTHON, RUN_LIMIT_SECONDS, TALLYFORGE

GUIDE = pathlib.Path(os.environ.get("TF_SOURCE_DIR", ".")) / "docs" / "guide.md"

# A fenced block: its info string (language and attributes) and its text.
FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```$", re.MULTILINE | re.DOTALL)


def blocks(markdown):
    return [(info.split(), text) for info, text in FENCE.findall(markdown)]


def section(markdown, title):
    start = markdown.index(f"\n## {title}\n")
    end = markdown.find("\n## ", start + 1)
    return markdown[start:end if end != -1 else len(markdown)]


class GuideTest(Classroom):
    def setUp(self):
        super().setUp()
        self.guide = GUIDE.read_text()

    def test_quick_start_runs_as_written(self):
        quick = blocks(section(self.guide, "Quick start"))
        workdir = self.root / "quick"
        for info, text in quick:
            files = [a[len("file="):] for a in info if a.startswith("file=")]
            if files:
                (workdir / files[0]).parent.mkdir(parents=True, exist_ok=True)
                (workdir / files[0]).write_text(text)
        commands = next(text for info, text in quick if info == ["sh"])
        shown = next(text for info, text in quick if info == ["text"])
        # `tallyforge` and `python3` on PATH, as after `make install`.
        bin_dir = self.root / "bin"
        bin_dir.mkdir()
        (bin_dir / "tallyforge").symlink_to(os.path.abspath(TALLYFORGE))
        (bin_dir / "python3").symlink_to(PYTHON)
        env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}")
        result = subprocess.run(["bash", "-e", "-c", commands], cwd=workdir, env=env, capture_output=True,
                                text=True, timeout=RUN_LIMIT_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, shown)
        self.assertTrue((workdir / "report" / "feedback" / "bo.html").is_file())

    def test_every_toml_example_loads_and_checks(self):
        examples = [text for info, text in blocks(self.guide) if info[:1] == ["toml"]]
        self.assertGreater(len(examples), 10)
        for number, text in enumerate(examples, 1):
            with self.subTest(example=number, first_line=text.splitlines()[1] if "\n" in text else text):
                for old in self.tests.iterdir():
                    old.unlink()
                (self.tests / "example.toml").write_text(text)
                result = self.tool("check", "--tests", str(self.tests))
                problems = [line for line in result.stdout.splitlines()[:-1]
                            if not line.startswith(("missing ", "lint program"))]
                self.assertEqual(problems, [], result.stdout)
