"""Grades from points, grades.csv a spreadsheet reads as numbers and text,
and the Canvas and Moodle gradebook files of `grade --gradebook`."""

import csv
import json
import re

from classroom import Classroom


def spec(name, points, args, expect):
    return f"""
        [meta]
        name = "{name}"
        file = "lab.py"
        language = "python"
        function = "f"
        points = {points}

        [[cases]]
        name = "one"
        args = {args}
        expect = {expect}

        [[cases]]
        name = "two"
        args = [{args[1:-1]}, 0]
        expect = {expect}
    """


# f(1) == 1, f(2) == 4, f(3) == 9 and each with a second argument 0 too:
# worth 10, 20 and 70 points.
SPECS = {"01_ten.toml": spec("ten", 10, "[1]", 5), "02_twenty.toml": spec("twenty", 20, "[2]", 4),
         "03_seventy.toml": spec("seventy", 70, "[3]", 9)}
SQUARE = "def f(x, extra=0):\n    return x * x\n"

CANVAS_HEADER = ["Student", "ID", "SIS User ID", "SIS Login ID", "Section"]
MOODLE_HEADER = ["Identifier", "Full name", "Email address", "Status", "Grade", "Maximum grade",
                 "Grade can be changed", "Last modified (submission)", "Last modified (grade)", "Feedback comments"]


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


class PointsClass(Classroom):
    def setUp(self):
        super().setUp()
        for name, text in SPECS.items():
            self.spec(name, text)
        self.out = self.root / "out"


class CanvasClassTest(PointsClass):
    """A Canvas download: ana squares (the 10-point spec expects 5, so she
    earns 90 of 100), bob handed in an empty file, late."""

    def setUp(self):
        super().setUp()
        self.student("limaana_1001_501_lab.py", SQUARE)
        self.student("jonesbob_LATE_1002_502_lab.py", "")

    def test_points_grade_and_a_gradebook_for_each_platform(self):
        result = self.grade("--out", str(self.out), "--gradebook", "canvas", "--gradebook", "moodle",
                            "--assignment-name", "Lab 5, squares")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"Gradebook for canvas: {self.out / 'gradebook_canvas.csv'}", result.stdout)

        doc = json.loads((self.out / "results.json").read_text())
        self.assertEqual(doc["policy"], "points")
        ana, bob = doc["reports"]["1001"], doc["reports"]["1002"]
        self.assertEqual((ana["final_grade"], ana["points"], ana["max_points"]), (90.0, 90.0, 100.0))
        # An empty file earns nothing: 0, not the 60 of the linear curve.
        self.assertEqual((bob["final_grade"], bob["points"], bob.get("late")), (0.0, 0.0, True))
        self.assertNotIn("late", ana)

        table = read_csv(self.out / "grades.csv")
        self.assertEqual(table[0][:9], ["id", "name", "grade", "points", "max_points", "passed", "total", "late",
                                        "lint"])
        rows = {row[0]: dict(zip(table[0], row)) for row in table[1:]}
        self.assertEqual(len(rows), 2)
        self.assertEqual({k: rows["1001"][k] for k in ("name", "grade", "points", "max_points", "late")},
                         {"name": "limaana", "grade": "90", "points": "90", "max_points": "100", "late": "no"})
        self.assertEqual({k: rows["1002"][k] for k in ("name", "grade", "late", "ten points", "ten max_points")},
                         {"name": "jonesbob", "grade": "0", "late": "yes", "ten points": "0",
                          "ten max_points": "10"})
        # No cell a spreadsheet would turn into a date or a fraction.
        for row in table:
            for cell in row:
                self.assertIsNone(re.fullmatch(r"\d+/\d+", cell), (row, cell))

        canvas = read_csv(self.out / "gradebook_canvas.csv")
        self.assertEqual(canvas[0], CANVAS_HEADER + ["Lab 5, squares"])
        self.assertEqual(canvas[1:], [["Points Possible", "", "", "", "", "100"],
                                      ["limaana", "1001", "", "", "", "90"],
                                      ["jonesbob", "1002", "", "", "", "0"]])

        moodle = read_csv(self.out / "gradebook_moodle.csv")
        self.assertEqual(moodle[0], MOODLE_HEADER)
        # A Canvas download names no Moodle participant.
        self.assertEqual(moodle[1:], [["", "limaana", "", "", "90", "100", "Yes", "", "", ""],
                                      ["", "jonesbob", "", "", "0", "100", "Yes", "", "", ""]])

    def test_students_regraded_in_place_keep_the_points_of_the_others(self):
        self.assertEqual(self.grade("--out", str(self.out)).returncode, 0)
        before = read_csv(self.out / "grades.csv")
        self.student("jonesbob_LATE_1002_502_lab.py", SQUARE)
        result = self.grade("--out", str(self.out), "--student", "1002")
        self.assertEqual(result.returncode, 0, result.stderr)
        after = read_csv(self.out / "grades.csv")
        self.assertEqual(after[1], before[1])  # ana, not regraded
        self.assertEqual(after[2][:5], ["1002", "jonesbob", "90", "90", "100"])
        doc = json.loads((self.out / "results.json").read_text())
        self.assertEqual([(r["final_grade"], r["points"], r["max_points"]) for r in doc["reports"].values()],
                         [(90.0, 90.0, 100.0), (90.0, 90.0, 100.0)])

    def test_merged_shards_write_the_same_gradebooks(self):
        books = ("--gradebook", "canvas", "--gradebook", "moodle")
        self.assertEqual(self.grade("--out", str(self.out), *books).returncode, 0)
        for k in (1, 2):
            part = self.grade("--shard", f"{k}/2", "--out", str(self.root / f"part{k}"), "--layout", "canvas")
            self.assertEqual(part.returncode, 0, part.stderr)
        merged = self.root / "merged"
        result = self.tool("merge", str(self.root / "part1"), str(self.root / "part2"), "--out", str(merged), *books)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ("gradebook_canvas.csv", "gradebook_moodle.csv", "grades.csv"):
            self.assertEqual((merged / name).read_text(), (self.out / name).read_text(), name)

    def test_a_curve_named_on_purpose_still_grades(self):
        result = self.grade("--out", str(self.out), "--policy", "linear")
        self.assertEqual(result.returncode, 0, result.stderr)
        doc = json.loads((self.out / "results.json").read_text())
        self.assertEqual(doc["policy"], "linear")
        # 4 of 6 cases along 60-100; the empty file gets the curve's bottom.
        self.assertAlmostEqual(doc["reports"]["1001"]["final_grade"], 60 + 40 * 4 / 6)
        self.assertEqual(doc["reports"]["1002"]["final_grade"], 60.0)
        self.assertFalse((self.out / "gradebook_canvas.csv").exists())

    def test_gradebook_needs_the_report_folder_and_a_known_platform(self):
        result = self.grade("--gradebook", "canvas")
        self.assertEqual(result.returncode, 1)
        self.assertIn("--gradebook needs --out", result.stdout + result.stderr)
        result = self.grade("--out", str(self.out), "--gradebook", "blackboard")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(self.out.exists())


class MoodleClassTest(PointsClass):
    def test_participants_and_full_names_fill_the_worksheet(self):
        self.student("Ana Lima_13_assignsubmission_file_lab.py", SQUARE)
        self.student("Bob Jones_12_assignsubmission_file_lab.py", "def f(x, extra=0):\n    return 4\n")
        result = self.grade("--out", str(self.out), "--gradebook", "moodle", "--layout", "moodle")
        self.assertEqual(result.returncode, 0, result.stderr)
        moodle = read_csv(self.out / "gradebook_moodle.csv")
        self.assertEqual(moodle[0], MOODLE_HEADER)
        # Bob's constant 4 passes only the 20-point specification.
        self.assertEqual(moodle[1:], [["Participant 12", "Bob Jones", "", "", "20", "100", "Yes", "", "", ""],
                                      ["Participant 13", "Ana Lima", "", "", "90", "100", "Yes", "", "", ""]])
        table = read_csv(self.out / "grades.csv")
        self.assertEqual([row[:3] for row in table[1:]], [["12", "Bob Jones", "20"], ["13", "Ana Lima", "90"]])


class NamelessClassTest(Classroom):
    def test_flat_class_without_points_keeps_its_grades_and_has_no_name_column(self):
        self.spec("01.toml", spec("ten", 10, "[1]", 1).replace("points = 10\n", ""))
        self.student("ana_lab.py", SQUARE)
        self.student("bob_lab.py", "")
        out = self.root / "out"
        result = self.grade("--out", str(out), "--gradebook", "canvas")
        self.assertEqual(result.returncode, 0, result.stderr)
        table = read_csv(out / "grades.csv")
        self.assertEqual(table[0][:8], ["id", "grade", "points", "max_points", "passed", "total", "late", "lint"])
        self.assertEqual([row[:4] for row in table[1:]], [["ana", "100", "2", "2"], ["bob", "60", "0", "2"]])
        # The tests folder is called tests: the assignment is named after the
        # folder around it.
        canvas = read_csv(out / "gradebook_canvas.csv")
        self.assertEqual(canvas[0], CANVAS_HEADER + [self.root.name])
        self.assertEqual(canvas[2:], [["", "", "ana", "", "", "100"], ["", "", "bob", "", "", "60"]])
