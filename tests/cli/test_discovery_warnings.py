"""What discovery passes over (a corrupt archive, a file no student can be
given) is printed once as a "[WARN] ..." line and listed among the warnings
of report.html and results.json, where the teacher reads the grades."""

import json

from classroom import Classroom, Page

ADD_SPEC = """
    [meta]
    name = "add"
    file = "hw.py"
    language = "python"
    function = "add"

    [[cases]]
    name = "small"
    args = [1, 2]
    expect = 3
"""


class DiscoveryWarningsTest(Classroom):
    def test_a_corrupt_archive_and_an_ignored_file_reach_the_reports(self):
        self.spec("add.toml", ADD_SPEC)
        self.student("ana_hw.py", "def add(a, b):\n    return a + b\n")
        (self.subs / "bob_hw.zip").write_bytes(b"not a zip at all")
        (self.subs / "ev\x1bil_hw.py").write_text("def add(a, b):\n    return a + b\n")
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)

        corrupt = f"Skipping corrupt archive {self.subs}/bob_hw.zip: "
        ignored = (f"Ignoring {self.subs}/ev\ufffdil_hw.py: its student id holds a control character, "
                   "a line break or a bidirectional mark")
        lines = result.stderr.splitlines()
        self.assertEqual(len([line for line in lines if line.startswith("[WARN] " + corrupt)]), 1, result.stderr)
        self.assertIn("[WARN] " + ignored, lines)

        doc = json.loads((out / "results.json").read_text())
        warnings = [f["message"] for f in doc["audit"]["findings"] if f["severity"] == "warning"]
        self.assertIn(ignored, warnings)
        self.assertTrue(any(w.startswith(corrupt) for w in warnings), warnings)
        # The archive's student is graded all the same, told why nothing was.
        self.assertIn("bob", doc["reports"])

        page = Page((out / "report.html").read_text()).text
        self.assertIn(ignored, page)
        self.assertIn(corrupt, page)
