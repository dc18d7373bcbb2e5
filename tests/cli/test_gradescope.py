"""`tallyforge gradescope` on the layout of an autograder container, built
in a temporary folder and named by flags."""

import json

from classroom import Classroom, PYTHON

SPEC = """
    [meta]
    name = "square"
    file = "lab.py"
    language = "python"
    function = "square"
    points = 10

    [[cases]]
    name = "two"
    args = [2]
    expect = 4

    [[cases]]
    name = "three"
    args = [3]
    expect = 9
    points = 6

    [[cases]]
    name = "hidden negative"
    args = [-2]
    expect = 4
    hidden = true
"""


class GradescopeTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_square.toml", SPEC)
        self.container = self.root / "autograder"
        self.submission = self.container / "submission"
        self.submission.mkdir(parents=True)
        self.results = self.container / "results" / "results.json"

    def run_gradescope(self):
        result = self.tool("gradescope", "--tests", str(self.tests), "--submission", str(self.submission),
                           "--results", str(self.results), "--python", PYTHON)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(self.results.read_text())

    def test_scores_statuses_and_visibility(self):
        # No student id in the name: the container holds one submission.
        (self.submission / "lab.py").write_text("def square(x):\n    return x * x if x > 2 else x + x\n")
        doc = self.run_gradescope()
        self.assertEqual((doc["score"], doc["max_score"]), (8.0, 10.0))
        tests = {t["name"]: t for t in doc["tests"]}
        self.assertEqual(list(tests), ["square \u203a two", "square \u203a three", "square \u203a hidden negative"])
        self.assertEqual({k: (t["score"], t["max_score"], t["status"], t["visibility"]) for k, t in tests.items()},
                         {"square \u203a two": (2.0, 2.0, "passed", "visible"),
                          "square \u203a three": (6.0, 6.0, "passed", "visible"),
                          "square \u203a hidden negative": (0.0, 2.0, "failed", "hidden")})
        # A hidden case's call is not shown; values are shown once.
        self.assertEqual(tests["square \u203a hidden negative"]["output"], "Expected:\n4\n\nActual:\n-4")
        self.assertEqual(tests["square \u203a two"]["output"], "Call: square(2)")

    def test_an_empty_submission_scores_zero(self):
        (self.submission / "README.txt").write_text("forgot the code")
        doc = self.run_gradescope()
        self.assertEqual(doc, {"score": 0.0, "tests": [], "output": "No source file was found in the submission."})

    def test_links_are_copied_as_their_target_inside_the_submission_only(self):
        solution = self.container / "source" / "solution.py"
        solution.parent.mkdir(parents=True)
        solution.write_text("def square(x):\n    return x * x\n")
        (self.submission / "lab.py").symlink_to("../source/solution.py")
        doc = self.run_gradescope()
        self.assertEqual(doc, {"score": 0.0, "tests": [], "output":
                               "lab.py is a symbolic link that leads outside the submission; it is not graded\n"
                               "No source file was found in the submission."})

        # A link to the student's own file is that file, under the link's name.
        (self.submission / "lab.py").unlink()
        (self.submission / "src").mkdir()
        (self.submission / "src" / "work.py").write_text("def square(x):\n    return x * x\n")
        (self.submission / "lab.py").symlink_to("src/work.py")
        (self.submission / "extra.py").symlink_to(solution)
        doc = self.run_gradescope()
        self.assertEqual(doc["score"], 10.0)
        self.assertEqual(doc["output"],
                         "extra.py is a symbolic link that leads outside the submission; it is not graded\n")
