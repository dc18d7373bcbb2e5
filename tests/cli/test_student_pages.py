"""What a student reads of a failed case: the traceback of their own code
(file names as in the submission, each frame with its source line, no
frame of the grader's or the standard library's), a file that does not
load told once, a program that crashed labelled with its exception, and no
folder of the grading machine anywhere: not on the feedback pages, not in
Gradescope's results.json. The pages are also taken as headless Chromium
renders them."""

import json
import re
import shutil
import subprocess
import sysconfig
import unittest

from classroom import Classroom, Page, PYTHON

CHROMIUM = shutil.which("chromium")
# Chromium's start-up dominates; generous so a loaded machine does not fail.
BROWSER_LIMIT_SECONDS = 120

CHUNKS = """
    [meta]
    name = "chunks"
    file = "lab5.py"
    language = "python"
    function = "chunk"

    [[cases]]
    name = "small"
    args = [[1, 2, 3], 2]
    expect = [[1, 2], [3]]

    [[cases]]
    name = "drawn"
    parametrize = { count = 1, args = { items = 'choice([[4, 5, 6, 7]])', size = 'choice([3])' } }
"""

AVERAGE = """
    [meta]
    name = "average"
    file = "avg.py"
    language = "python"

    [[cases]]
    name = "zero count"
    stdin = "4\\n0\\n"
    expected_stdout = "no numbers\\n"
"""

# Prints where it runs and where its file lies, then fails inside json:
# only the student's two frames may show, named as submitted.
ALICE_LAB = """\
import json
import pathlib


def chunk(xs, n):
    print("here:", pathlib.Path.cwd(), __file__)
    return split(xs, n)


def split(xs, n):
    return json.loads("[" + ",".join(str(x) for x in xs[:n]) + "")
"""

ALICE_AVG = """\
import sys
total = int(input())
count = int(input())
print("from", __file__, file=sys.stderr)
print(total / count)
"""


class StudentPagesClass(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_chunks.toml", CHUNKS)
        self.spec("02_average.toml", AVERAGE)
        self.student("alice_lab5.py", ALICE_LAB)
        self.student("alice_avg.py", ALICE_AVG)
        self.student("bob_lab5.py", "def chunk(xs, n:\n    return xs\n")
        self.student("carol_avg.py", "print(1 / 0)\n")
        self.out = self.root / "out"

    def graded_pages(self, *extra):
        result = self.grade("--out", str(self.out), *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return {page.stem: page.read_text() for page in (self.out / "feedback").iterdir()}

    def gradescope_results(self, files, container="autograder"):
        container = self.root / container
        (container / "submission").mkdir(parents=True)
        for name, text in files.items():
            (container / "submission" / name).write_text(text)
        results = container / "results" / "results.json"
        result = self.tool("gradescope", "--tests", str(self.tests), "--submission", str(container / "submission"),
                           "--results", str(results), "--python", PYTHON)
        self.assertEqual(result.returncode, 0, result.stderr)
        return results.read_text()

    def assert_no_machine_folder(self, label, text):
        """No folder of the grading machine: the class's temporary folder
        (submissions, tests, output), a case's scratch folder, the
        interpreter's installation."""
        for folder in {str(self.root), str(self.root.resolve())}:
            self.assertNotIn(folder, text, label)
        self.assertIsNone(re.search(r"tallyforge-\w{6}", text), label)
        self.assertNotIn(sysconfig.get_paths()["stdlib"], text, label)
        self.assertNotIn('File "/', text, label)


class PathsAndTracebacksTest(StudentPagesClass):
    def test_no_folder_of_the_machine_without_a_jail(self):
        # Outside a jail the cases run in scratch folders of the host's /tmp.
        for student, text in self.graded_pages("--sandbox", "none").items():
            self.assert_no_machine_folder(student, text)
            self.assertNotIn("/tmp", text, student)

    def test_pages_show_the_students_frames_and_no_folder_of_the_machine(self):
        pages = self.graded_pages()
        for student, text in pages.items():
            self.assert_no_machine_folder(student, text)

        alice = Page(pages["alice"]).text
        # The student's two frames with their lines; json's frames left out.
        self.assertIn('File "alice_lab5.py", line 7, in chunk\n    return split(xs, n)', alice)
        self.assertIn('File "alice_lab5.py", line 11, in split', alice)
        self.assertNotIn("decoder.py", alice)
        # The case's working folder: "." outside a jail, the jail's own /tmp in it.
        self.assertRegex(alice, r"here: (\.|/tmp) alice_lab5.py")
        self.assertIn("crashed: ZeroDivisionError", alice)
        self.assertIn('File "alice_avg.py", line 5, in <module>\n    print(total / count)', alice)

        # The syntax error is told once, above the cases that refer to it.
        bob = Page(pages["bob"]).text
        self.assertEqual(bob.count("was never closed"), 1, bob)
        self.assertEqual(bob.count("Your file could not be loaded"), 1, bob)
        self.assertEqual(bob.count("Not run: your file could not be loaded (see above)."), 2, bob)

        # The teacher's tables label the crash with its exception (two of
        # the three students crashed on it).
        report = Page((self.out / "report.html").read_text()).text
        self.assertIn("crashed: ZeroDivisionError", report)
        cases = {c["case_name"]: c for spec in json.loads((self.out / "results.json").read_text())
                 ["reports"]["alice"]["test_results"] for c in spec["cases"]}
        self.assertEqual(cases["zero count"]["exception_type"], "ZeroDivisionError")
        self.assertRegex(cases["small"]["student_output"], r"^here: (\.|/tmp) alice_lab5.py\n$")
        self.assertTrue(cases["small"]["traceback"].startswith("Traceback (most recent call last):\n"))

    def test_gradescope_output_names_no_folder_of_the_machine(self):
        text = self.gradescope_results({"lab5.py": ALICE_LAB, "avg.py": ALICE_AVG})
        self.assert_no_machine_folder("results.json", text)
        outputs = "\n".join(t["output"] for t in json.loads(text)["tests"])
        self.assertIn('File "lab5.py", line 11, in split', outputs)
        self.assertIn("crashed: ZeroDivisionError", outputs)

        broken = json.loads(self.gradescope_results({"lab5.py": "def chunk(xs, n:\n"}, "second"))
        self.assertEqual(broken["output"].count("was never closed"), 1, broken["output"])


@unittest.skipUnless(CHROMIUM, "chromium is not installed (tools/bootstrap.sh --test installs it)")
class PagesInChromiumTest(StudentPagesClass):
    def rendered(self, page):
        profile = self.root / "profile"
        result = subprocess.run(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             f"--user-data-dir={profile}", "--virtual-time-budget=2000", "--dump-dom", page.as_uri()],
            capture_output=True, text=True, timeout=BROWSER_LIMIT_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        return result.stdout

    def test_rendered_page_shows_calls_input_and_the_students_traceback(self):
        self.graded_pages()
        dom = self.rendered(self.out / "feedback" / "alice.html")
        self.assertNotIn(str(self.root), dom)
        self.assertNotIn('File "/', dom)
        text = Page(dom).text
        # The written case's call, the generated one's, the program's input.
        self.assertIn("chunk([1, 2, 3], 2)", text)
        self.assertIn("chunk([4, 5, 6, 7], 3)", text)
        self.assertIn("4\n0\n", text)
        # Each traceback with the student's own line of source.
        self.assertIn('File "alice_lab5.py", line 11, in split\n'
                      '    return json.loads("[" + ",".join(str(x) for x in xs[:n]) + "")', text)
        self.assertIn('File "alice_avg.py", line 5, in <module>\n    print(total / count)', text)
        self.assertIn("crashed: ZeroDivisionError", text)


if __name__ == "__main__":
    unittest.main()
