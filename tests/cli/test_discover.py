"""`tallyforge discover`: students, their files and what was ignored."""

from classroom import Classroom


class DiscoverTest(Classroom):
    def test_students_files_and_ignored_files(self):
        for name in ["alice_hw1.py", "alice_hw2.py", "bob.py", "notes.txt", "_draft.py", "carol\x1b[2J_hw.py"]:
            (self.subs / name).write_text("x = 1\n")
        result = self.tool("discover", str(self.subs))
        self.assertEqual(result.returncode, 0, result.stderr)
        subs = str(self.subs)
        self.assertEqual(result.stdout.splitlines(), [
            "Layout: flat (guessed; choose another with --layout)",
            f"alice    {subs}/alice_hw1.py  (python)",
            f"alice    {subs}/alice_hw2.py  (python)",
            f"bob      {subs}/bob.py  (python)",
            "2 students, 3 files",
        ])
        # An id that would not show as itself (an escape sequence, a line
        # break, a bidirectional mark) is refused, and the warning shows it
        # replaced.
        self.assertEqual(result.stderr.splitlines(), [
            f"[WARN] Ignoring {subs}/carol\ufffd[2J_hw.py: its student id holds a control character, a line break "
            "or a bidirectional mark",
            f"[WARN] Ignoring {subs}/_draft.py: no student id at the start of its name",
            f"[WARN] Ignoring {subs}/notes.txt: not a source file",
        ])

    def test_no_id_forges_a_row_of_grades_csv(self):
        self.spec("01.toml", '[meta]\nname = "s"\nfile = "lab.py"\nlanguage = "python"\nfunction = "f"\n\n'
                             '[[cases]]\nname = "one"\nargs = []\nexpect = 1\n')
        for name in ["evil\n2,100_lab.py", "abc\u202edcba_lab.py", "ok_lab.py"]:
            (self.subs / name).write_text("def f():\n    return 1\n")
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        csv_lines = (out / "grades.csv").read_bytes().split(b"\r\n")
        self.assertEqual(len(csv_lines), 3, csv_lines)  # header, ok, and the empty rest after the last line end
        self.assertTrue(csv_lines[1].startswith(b"ok,"), csv_lines)
        self.assertNotIn("\u202e", result.stdout + result.stderr)
        self.assertNotIn("evil\n", result.stdout + result.stderr)

    def test_grade_guesses_the_layout_as_discover_does(self):
        self.spec("01.toml", '[meta]\nname = "s"\nfile = "lab5.py"\nlanguage = "python"\nfunction = "f"\n\n'
                             '[[cases]]\nname = "one"\nargs = []\nexpect = 1\n')
        for name in ["anon_A0027_30001_lab5.py", "LATE_anon_B0031_30002_lab5.py", "smithjohn_late_1001_7_lab5.py"]:
            (self.subs / name).write_text("def f():\n    return 1\n")
        discovered = self.tool("discover", str(self.subs))
        self.assertEqual(discovered.stdout.splitlines()[0], "Layout: canvas (guessed; choose another with --layout)")
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Layout: canvas (guessed; choose another with --layout)\n", result.stderr)
        ids = [line.split(",")[0] for line in (out / "grades.csv").read_text().splitlines()[1:]]
        self.assertEqual(ids, ["1001", "A0027", "B0031"])
        self.assertEqual(ids, [line.split()[0] for line in discovered.stdout.splitlines()[1:-1]])
        flat = self.grade("--out", str(self.root / "flat"), "--layout", "flat")
        self.assertNotIn("Layout:", flat.stderr)
        self.assertEqual(sorted(p.name for p in (self.root / "flat" / "feedback").iterdir()),
                         ["LATE.html", "anon.html", "smithjohn.html"])

    def test_a_student_whose_archive_cannot_be_read_gets_a_row_and_a_page(self):
        self.spec("01.toml", '[meta]\nname = "s"\nfile = "lab.py"\nlanguage = "python"\nfunction = "f"\n\n'
                             '[[cases]]\nname = "one"\nargs = []\nexpect = 1\n')
        (self.subs / "ana_lab.py").write_text("def f():\n    return 1\n")
        (self.subs / "bob_lab.zip").write_bytes(b"PK\x03\x04 not really a zip")
        out = self.root / "out"
        result = self.grade("--out", str(out), "--layout", "flat")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = (out / "grades.csv").read_text().splitlines()
        self.assertEqual([row.split(",")[:4] for row in rows[1:]], [["ana", "100", "1", "1"], ["bob", "60", "0", "1"]])
        page = (out / "feedback" / "bob.html").read_text()
        self.assertIn("bob_lab.zip could not be read as a zip archive", page)
        self.assertIn("bob_lab.zip could not be read as a zip archive",
                      (out / "report.html").read_text())

    def test_a_missing_folder_is_an_error(self):
        result = self.tool("discover", str(self.subs), str(self.root / "missing"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"tallyforge: error: not a directory: {self.root / 'missing'}\n")

    def test_the_layout_is_guessed_and_names_are_shown(self):
        for name in ["smithjohn_1001_7_hw1.py", "smithjohn_1001_8_utils.py", "garcíamaría_LATE_1002_9_hw1.py"]:
            (self.subs / name).write_text("x = 1\n")
        subs = str(self.subs)
        for args, first_line in (((), "Layout: canvas (guessed; choose another with --layout)"),
                                 (("--layout", "canvas"), "Layout: canvas")):
            result = self.tool("discover", str(self.subs), *args)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.splitlines(), [
                first_line,
                f"1001     {subs}/smithjohn_1001_7_hw1.py  (python)  smithjohn",
                f"1001     {subs}/smithjohn_1001_8_utils.py  (python)  smithjohn",
                f"1002     {subs}/garcíamaría_LATE_1002_9_hw1.py  (python)  garcíamaría",
                "2 students, 3 files",
            ])
        result = self.tool("discover", str(self.subs), "--layout", "folders")
        self.assertEqual(result.stdout.splitlines(), ["Layout: folders", "0 students, 0 files"])
        self.assertIn(f"[WARN] Ignoring {subs}/smithjohn_1001_7_hw1.py: not inside a student folder", result.stderr)
        result = self.tool("discover", str(self.subs), "--layout", "brightspace")
        self.assertEqual(result.returncode, 1)
        self.assertIn("--layout", result.stderr)
