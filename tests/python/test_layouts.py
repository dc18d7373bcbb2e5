"""Submission layouts end to end: one small class laid out as each
platform's bulk download (several files per student, a late submission, a
name with spaces and accents, a zip archive, platform junk) must give the
expected ids, names and files, and the very results of the same class laid
out flat. Collisions between two students are refused, naming both."""

import io
import json
import os
import pathlib
import re
import sys
import tempfile
import unittest
import zipfile

import _tallyforge as tf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from homework import AREA_SPEC, ECHO_SPEC  # noqa: E402

PYTHON = os.environ.get("TF_TEST_PYTHON", sys.executable)

# What each student hands in, in every layout: the flat id, hw1.py and
# extra.py. Maria's files arrive zipped in the exports that allow it.
CLASS = {
    "alice": ("def area(w, h):\n    return w * h\n", "print(input() * 2)\n"),
    "bob": ("def area(w, h):\n    return w + h\n", "print(input())\n"),
    "maria": ("def area(w, h):\n    return h * w\n", "s = input()\nprint(s + s)\n"),
}
MARIA = "María José García"


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def zipped(files):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name, text in files.items():
            archive.writestr(name, text)
        archive.writestr("__MACOSX/._hw1.py", "junk")
    return data.getvalue()


def student_files(flat_id):
    hw1, extra = CLASS[flat_id]
    return {"hw1.py": hw1, "extra.py": extra}


def add_junk(folder):
    write(folder / ".DS_Store", "junk")
    write(folder / "Thumbs.db", "junk")
    write(folder / "__MACOSX" / "._hw1.py", "def area(w, h):\n    return 0\n")


def build_flat(root):
    for sid in CLASS:
        for name, text in student_files(sid).items():
            write(root / f"{sid}_{name}", text)


def build_folders(root):
    write(root / "alice" / "hw1.py", CLASS["alice"][0])
    write(root / "alice" / "src" / "deep" / "extra.py", CLASS["alice"][1])
    write(root / "bob" / "hw1.py", CLASS["bob"][0])
    write(root / "bob" / "extra.py", CLASS["bob"][1])
    write(root / "bob" / ".ipynb_checkpoints" / "hw1-checkpoint.py", "def area(w, h):\n    return 0\n")
    (root / MARIA).mkdir()
    (root / MARIA / "hw1.zip").write_bytes(zipped(student_files("maria")))
    add_junk(root / MARIA)
    add_junk(root)
    return {"alice": ("alice", None), "bob": ("bob", None), "maria": (MARIA, None)}


def build_canvas(root):
    for name, text in student_files("alice").items():
        write(root / f"smithalice_1001_{len(name)}7_{name}", text)
    write(root / "jonesbob_1002_5003_hw1.py", CLASS["bob"][0])
    write(root / "jonesbob_1002_5004_extra-1.py", CLASS["bob"][1])
    (root / "garcíamaríajosé_LATE_1003_5005_hw1.zip").write_bytes(zipped(student_files("maria")))
    add_junk(root)
    return {"alice": ("1001", "smithalice"), "bob": ("1002", "jonesbob"),
            "maria": ("1003", "garcíamaríajosé")}


def build_moodle(root):
    alice = root / "Alice Smith_11_assignsubmission_file_"
    write(alice / "hw1.py", CLASS["alice"][0])
    write(alice / "lib" / "extra.py", CLASS["alice"][1])
    add_junk(alice)
    for name, text in student_files("bob").items():
        write(root / f"Bob Jones_12_assignsubmission_file_{name}", text)
    maria = root / f"{MARIA}_13_assignsubmission_file_"
    maria.mkdir()
    (maria / "entrega.zip").write_bytes(zipped(student_files("maria")))
    write(root / f"{MARIA}_13_assignsubmission_onlinetext_" / "onlinetext.html", "<p>late, sorry</p>")
    add_junk(root)
    return {"alice": ("11", "Alice Smith"), "bob": ("12", "Bob Jones"), "maria": ("13", MARIA)}


def build_gradescope(root):
    write(root / "submission_metadata.yml", f"""\
---
:submission_901:
  :submitters:
  - :name: Alice Smith
    :sid: '1001'
    :email: alice@example.edu
  :created_at: 2024-01-10 10:00:00.000000000 -08:00
  :score: 0.0
:submission_902:
  :submitters:
  - :name: "Bob Jones"
    :sid: ''
    :email: bob@example.edu
:submission_903:
  :submitters:
  - :name: {MARIA}
    :sid: '1003'
    :email: maria@example.edu
  :late: true
""")
    for sid, folder in (("alice", "submission_901"), ("bob", "submission_902")):
        for name, text in student_files(sid).items():
            write(root / folder / "code" / name, text)
    (root / "submission_903").mkdir()
    (root / "submission_903" / "hw1.zip").write_bytes(zipped(student_files("maria")))
    add_junk(root / "submission_903")
    return {"alice": ("1001", "Alice Smith"), "bob": ("bob@example.edu", "Bob Jones"), "maria": ("1003", MARIA)}


def build_blackboard(root):
    def attempt(user, name, stamp, files):
        prefix = f"Homework 1_{user}_attempt_{stamp}"
        write(root / f"{prefix}.txt", f"Name: {name} ({user})\nAssignment: Homework 1\n\nFiles:\n")
        for file_name, text in files.items():
            write(root / f"{prefix}_{file_name}", text)

    attempt("asmith", "Alice Smith", "2024-01-10-10-00-00", student_files("alice"))
    # Bob's earlier attempt would pass everything: only the latest counts.
    attempt("bjones", "Bob Jones", "2024-01-09-08-00-00", student_files("alice"))
    attempt("bjones", "Bob Jones", "2024-01-11-09-30-00", student_files("bob"))
    # An underscore in the username: only the receipt splits it right.
    attempt("m_garcia", MARIA, "2024-01-12-23-59-59", student_files("maria"))
    add_junk(root)
    return {"alice": ("asmith", "Alice Smith"), "bob": ("bjones", "Bob Jones"), "maria": ("m_garcia", MARIA)}


def build_github(root):
    for sid, repo in (("alice", "hw1-alice"), ("bob", "hw1-bob-jones"), ("maria", "hw1-mgarcia")):
        write(root / repo / ".git" / "config", "[core]\n")
        write(root / repo / ".git" / "hooks" / "pre-commit.py", "raise SystemExit\n")
        for name, text in student_files(sid).items():
            write(root / repo / ("src" if name == "extra.py" else ".") / name, text)
        add_junk(root / repo)
    return {"alice": ("alice", None), "bob": ("bob-jones", None), "maria": ("mgarcia", None)}


BUILDERS = {
    "folders": build_folders,
    "canvas": build_canvas,
    "moodle": build_moodle,
    "gradescope": build_gradescope,
    "blackboard": build_blackboard,
    "github-classroom": build_github,
}


def comparable(report):
    """A report's results without what differs from run to run or layout
    to layout (timings, ids, names)."""
    return [(test["spec_name"], [(case["case_name"], case["status"], case["actual"], case["expected"])
                                 for case in test["cases"]])
            for test in report["test_results"]]


class LayoutTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._tmp.name)
        self.tests = self.root / "tests"
        write(self.tests / "area.toml", AREA_SPEC)
        write(self.tests / "echo.toml", ECHO_SPEC)

    def tearDown(self):
        self._tmp.cleanup()

    def run_layout(self, folder, layout):
        return tf.run([str(folder)], str(self.tests), python=PYTHON, layout=layout)

    def test_every_layout_maps_students_like_the_export_says_and_grades_like_flat(self):
        flat = self.root / "flat"
        build_flat(flat)
        flat_results = self.run_layout(flat, "flat")
        self.assertEqual(sorted(flat_results), sorted(CLASS))
        self.assertEqual(comparable(flat_results["alice"])[0][1][0][1], "passed")
        for layout, build in BUILDERS.items():
            with self.subTest(layout=layout):
                folder = self.root / layout
                folder.mkdir()
                expected = build(folder)
                found = tf.discover([str(folder)], layout=layout)
                self.assertEqual(sorted(found), sorted(sid for sid, _ in expected.values()))
                for flat_id, (sid, _) in expected.items():
                    # The platform's prefix aside, each student has its two
                    # files (Canvas renames a resubmitted file "extra-1.py").
                    kinds = sorted(re.search(r"(hw1|extra)(-1)?\.py$", path).group(1) for path in found[sid])
                    self.assertEqual(kinds, ["extra", "hw1"], (sid, found[sid]))
                    for path in found[sid]:
                        self.assertTrue(pathlib.Path(path).is_relative_to(folder), path)
                results = self.run_layout(folder, layout)
                for flat_id, (sid, name) in expected.items():
                    self.assertEqual(results[sid]["student_id"], sid)
                    self.assertEqual(results[sid]["student_name"], name)
                    self.assertEqual(comparable(results[sid]), comparable(flat_results[flat_id]), flat_id)

    def test_the_flat_layout_keeps_names_absent(self):
        build_flat(self.root / "flat")
        graded = tf.grade([str(self.root / "flat")], str(self.tests), python=PYTHON)
        self.assertEqual([(r.student_id, r.name) for r in graded], [("alice", None), ("bob", None), ("maria", None)])

    def test_links_are_never_followed(self):
        outside = self.root / "outside"
        write(outside / "hw1.py", "def area(w, h):\n    return w * h\n")
        subs = self.root / "subs"
        write(subs / "alice" / "extra.py", "print(1)\n")
        (subs / "alice" / "hw1.py").symlink_to(outside / "hw1.py")
        (subs / "alice" / "lib").symlink_to(outside, target_is_directory=True)
        (subs / "bob").symlink_to(outside, target_is_directory=True)
        found = tf.discover([str(subs)], layout="folders")
        self.assertEqual(found, {"alice": [str(subs / "alice" / "extra.py")]})

    def test_a_link_is_graded_as_its_own_target_and_never_as_a_file_outside(self):
        ref = self.root / "reference"
        write(ref / "solution.py", "def area(w, h):\n    return w * h\n")
        subs = self.root / "subs"
        # Ana's hw1.py is a link to her own work: graded as that file, its
        # hint and its lint included. Eve's leads to the teacher's solution.
        write(subs / "ana_work.py", "# TODO one\n# TODO two\ndef area(w, h):\n    return w * h\n")
        (subs / "ana_hw1.py").symlink_to("ana_work.py")
        (subs / "eve_hw1.py").symlink_to(os.path.join("..", "reference", "solution.py"))
        write(self.tests / "area.toml", AREA_SPEC + '\n[lint]\ncommand = "grep TODO {file}"\nmax_warnings = 4\n')
        (self.tests / "echo.toml").unlink()
        results = tf.run([str(subs)], str(self.tests), python=PYTHON)
        self.assertEqual(sorted(results), ["ana", "eve"])
        ana, eve = results["ana"], results["eve"]
        self.assertEqual([c["status"] for c in ana["test_results"][0]["cases"]], ["passed", "passed"])
        self.assertNotIn("submission_notes", ana)
        self.assertEqual(ana["lint_score"], 50.0)  # two warnings of four: the target was linted
        self.assertEqual([c["status"] for c in eve["test_results"][0]["cases"]], ["error", "error"])
        self.assertEqual(eve["submission_notes"],
                         ["eve_hw1.py is a symbolic link that leads outside the submission; it is not graded"])
        graded = {r.student_id: r for r in tf.grade([str(subs)], str(self.tests), python=PYTHON)}
        self.assertEqual((graded["eve"].passed, graded["ana"].passed), (0, 2))
        self.assertEqual(graded["eve"].to_dict()["submission_notes"], eve["submission_notes"])

    def test_two_students_with_one_id_are_an_error_naming_both(self):
        def two_inputs(root):
            write(root / "a" / "alice" / "hw1.py", "")
            write(root / "b" / "alice" / "hw1.py", "")
            return "folders", [root / "a", root / "b"], "alice", root / "a" / "alice", root / "b" / "alice"

        def canvas_namesake(root):
            write(root / "smithalice_1001_1_hw1.py", "")
            write(root / "smithalicia_1001_2_hw1.py", "")
            return ("canvas", [root], "1001", root / "smithalice_1001_1_hw1.py",
                    root / "smithalicia_1001_2_hw1.py")

        def moodle_namesake(root):
            write(root / "Alice Smith_11_assignsubmission_file_" / "hw1.py", "")
            write(root / "Alicia Smith_11_assignsubmission_file_hw1.py", "")
            return ("moodle", [root], "11", root / "Alice Smith_11_assignsubmission_file_",
                    root / "Alicia Smith_11_assignsubmission_file_hw1.py")

        def gradescope_shared_sid(root):
            write(root / "submission_metadata.yml",
                  ":submission_1:\n  :submitters:\n  - :name: A\n    :sid: '7'\n"
                  ":submission_2:\n  :submitters:\n  - :name: B\n    :sid: '7'\n")
            write(root / "submission_1" / "hw1.py", "")
            write(root / "submission_2" / "hw1.py", "")
            return "gradescope", [root], "7", root / "submission_1", root / "submission_2"

        for case in (two_inputs, canvas_namesake, moodle_namesake, gradescope_shared_sid):
            with self.subTest(case=case.__name__):
                root = self.root / case.__name__
                layout, inputs, sid, first, second = case(root)
                with self.assertRaises(RuntimeError) as ctx:
                    tf.discover([str(p) for p in inputs], layout=layout)
                self.assertEqual(str(ctx.exception),
                                 f"two submissions give the student id {sid}: {first} and {second}")

    def test_layout_argument(self):
        with self.assertRaises(ValueError) as ctx:
            tf.discover([], layout="brightspace")
        self.assertEqual(str(ctx.exception), "unknown layout 'brightspace' (expected one of: flat, folders, canvas, "
                                             "moodle, gradescope, blackboard, github-classroom)")
        with self.assertRaises(TypeError):
            tf.run([], str(self.tests), layout=None)
        self.assertEqual(tf.grade([], str(self.tests), python=PYTHON, layout="canvas"), [])


if __name__ == "__main__":
    unittest.main()
