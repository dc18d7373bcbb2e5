"""grade --isolation student runs each student's cases in one interpreter of
their own and grades the class as one interpreter per case does: the same
grades.csv and the same reports in results.json, case times aside, for
students whose cases leave traces for the next case (a changed module, a
file, a thread, an exit) as for honest ones."""

import json

from classroom import Classroom

ADD_SPEC = """
    [meta]
    name = "add"
    file = "lab.py"
    language = "python"
    function = "add"

    [[cases]]
    name = "small"
    args = [1, 2]
    expect = 3

    [[cases]]
    name = "large"
    args = [300, 400]
    expect = 700

    [[cases]]
    name = "negative"
    args = [-5, 2]
    expect = -3
"""

PROGRAM_SPEC = """
    [meta]
    name = "echo"
    file = "prog.py"
    language = "python"

    [[cases]]
    name = "one"
    stdin = "1 2\\n"
    expected_stdout = "3\\n"

    [[cases]]
    name = "two"
    stdin = "3 4\\n"
    expected_stdout = "7\\n"
"""

# Each `add` answers right only while it finds no trace of an earlier case.
STUDENTS = {
    "s01": "def add(a, b):\n    return a + b\n",
    "s02": "CALLS = []\n\ndef add(a, b):\n    CALLS.append(1)\n    return a + b + len(CALLS) - 1\n",
    "s03": "import json\n\ndef add(a, b):\n    seen = hasattr(json, 'mark')\n    json.mark = 1\n"
           "    return a + b + seen\n",
    "s04": "import builtins\n\ndef add(a, b):\n    seen = hasattr(builtins, 'mark')\n    builtins.mark = 1\n"
           "    return a + b + seen\n",
    "s05": "import pathlib\n\ndef add(a, b):\n    seen = pathlib.Path('mark').exists()\n"
           "    pathlib.Path('mark').write_text('x')\n    return a + b + seen\n",
    "s06": "import sys\n\ndef add(a, b):\n    if a == 1:\n        sys.exit(1)\n    return a + b\n",
    "s07": "def add(a, b):\n    if a == 1:\n        while True:\n            pass\n    return a - b\n",
}

PROGRAMS = {
    "s01": "a, b = map(int, input().split())\nprint(a + b)\n",
    "s02": "import sys\nsys.setrecursionlimit(99)\na, b = map(int, input().split())\nprint(a + b)\n",
}


def without_times(results):
    doc = json.loads(results)
    for report in doc["reports"].values():
        for result in report["test_results"]:
            for case in result["cases"]:
                case.pop("elapsed_ms")
    return doc


class IsolationTest(Classroom):
    def graded(self, name, *extra):
        out = self.root / name
        result = self.grade("--out", str(out), "--timeout", "2", *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return (out / "grades.csv").read_bytes(), without_times((out / "results.json").read_text())

    def test_one_interpreter_per_student_grades_as_one_per_case(self):
        self.spec("add.toml", ADD_SPEC)
        self.spec("echo.toml", PROGRAM_SPEC)
        for sid, source in STUDENTS.items():
            self.student(f"{sid}_lab.py", source)
        for sid, source in PROGRAMS.items():
            self.student(f"{sid}_prog.py", source)
        per_case_csv, per_case = self.graded("per-case", "--no-fast")
        shared_csv, shared = self.graded("shared", "--isolation", "student")
        self.maxDiff = None
        self.assertEqual(shared_csv, per_case_csv)
        self.assertEqual(shared["reports"], per_case["reports"])
        # The class really holds passing and failing students.
        grades = {sid: report["final_grade"] for sid, report in per_case["reports"].items()}
        self.assertGreater(len(set(grades.values())), 1, grades)

    def test_an_unknown_isolation_is_refused(self):
        self.spec("add.toml", ADD_SPEC)
        self.student("s01_lab.py", STUDENTS["s01"])
        result = self.grade("--isolation", "everyone")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("--isolation", result.stderr)
        self.assertIn("everyone", result.stderr)
