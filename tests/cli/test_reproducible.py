"""The same class graded twice gives byte-identical grades.csv and
results.json apart from case times: students' code runs with a fixed
string-hash seed (--seed, 0 unless given, recorded in results.json), in
fast mode and in the default mode alike, so an answer that depends on the
order of a set of strings gets the same grade every time. Another seed may
order such a set differently, which is how a teacher finds those answers."""

import json
import os
import pathlib
import shutil
import subprocess

from classroom import PYTHON, Classroom

SOURCE_DIR = pathlib.Path(os.environ.get("TF_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))

WORDS = ["pear", "apple", "fig", "kiwi", "plum", "lime", "date", "sloe", "yuzu", "pear", "fig"]

UNIQUE_SPEC = f"""
    [meta]
    name = "unique"
    file = "lab.py"
    language = "python"
    function = "unique_words"

    [[cases]]
    name = "fruit"
    args = [{json.dumps(WORDS)}]
    expect = {json.dumps(sorted(set(WORDS)))}

    [[cases]]
    name = "same words"
    args = [{json.dumps(WORDS)}]
    expect = {json.dumps(sorted(set(WORDS)))}
    check = "set_eq"
"""

# A whole program whose output is a set of strings as Python prints it.
PROGRAM_SPEC = """
    [meta]
    name = "program"
    file = "prog.py"
    language = "python"

    [[cases]]
    name = "words"
    stdin = "b a c d e f g\\n"
    expected_stdout = "a b c d e f g\\n"
"""

# Eleven students, four of whom depend on the order of a set of strings.
STUDENTS = {
    "s01": "def unique_words(words):\n    return sorted(set(words))\n",
    "s02": "def unique_words(words):\n    return list(set(words))\n",
    "s03": "def unique_words(words):\n    return words\n",
    "s04": "def unique_words(words):\n    raise ValueError('no words')\n",
    "s05": "def uniqueWords(words):\n    return sorted(set(words))\n",
    "s06": "def unique_words(words):\n    print(set(words))\n    return sorted(set(words))\n",
    "s07": "def unique_words(words):\n    return list(dict.fromkeys(words))\n",
    "s08": "def unique_words(words):\n    return sorted(set(words), key=hash)\n",
    "s09": "def unique_words(words):\n    return list(set(words))[:3]\n",
    "s10": "def unique_words(words):\n    out = []\n    for w in sorted(words):\n"
           "        if w not in out:\n            out.append(w)\n    return out\n",
    "s11": "def unique_words(words):\n    return {w: 1 for w in set(words)}\n",
}

PROGRAMS = {
    "s01": "print(*sorted(set(input().split())))\n",
    "s02": "print(*set(input().split()))\n",
}


def without_times(results):
    """results.json's document with every case time taken out."""
    doc = json.loads(results)
    for report in doc["reports"].values():
        for result in report["test_results"]:
            for case in result["cases"]:
                case.pop("elapsed_ms")
    return doc


def first_case(doc, student, spec):
    """The first case of `spec` in `student`'s report."""
    results = doc["reports"][student]["test_results"]
    return next(result["cases"][0] for result in results if result["spec_name"] == spec)


class ReproducibleTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("unique.toml", UNIQUE_SPEC)
        self.spec("program.toml", PROGRAM_SPEC)
        for sid, source in STUDENTS.items():
            self.student(f"{sid}_lab.py", source)
        for sid, source in PROGRAMS.items():
            self.student(f"{sid}_prog.py", source)

    def graded(self, name, *extra):
        """grades.csv (bytes) and results.json (without times) of one run."""
        out = self.root / name
        result = self.grade("--out", str(out), *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return (out / "grades.csv").read_bytes(), without_times((out / "results.json").read_text())

    def test_the_same_class_graded_again_grades_the_same(self):
        first_csv, first = self.graded("first")
        self.assertEqual(first["seed"], 0)
        # Fast mode (the default) twice, then one interpreter per case.
        for name, extra in (("again", ()), ("no-fast", ("--no-fast",))):
            with self.subTest(run=name):
                csv, doc = self.graded(name, *extra)
                self.assertEqual(csv, first_csv)
                expected = first
                if extra:
                    # The fingerprint records the option that differs;
                    # everything graded is the same.
                    self.assertNotEqual(doc.pop("fingerprint"), first["fingerprint"])
                    expected = {key: value for key, value in first.items() if key != "fingerprint"}
                self.assertEqual(doc, expected)
        # The set-ordering answers were graded, not lost to an error.
        s02 = first_case(first, "s02", "unique")
        self.assertIsNotNone(s02["actual"])
        self.assertEqual(sorted(json.loads(s02["actual"])), sorted(set(WORDS)))

    def test_another_seed_orders_sets_of_strings_differently(self):
        # What a student's set-ordering answer returns, per seed: a fixed
        # seed fixes it, and the seed is what decides it.
        orders = {}
        for seed in ("1", "2", "3"):
            _, doc = self.graded("seed" + seed, "--seed", seed)
            self.assertEqual(doc["seed"], int(seed))
            orders[seed] = first_case(doc, "s02", "unique")["actual"]
            _, again = self.graded("seed" + seed + "-again", "--seed", seed, "--no-fast")
            self.assertEqual(first_case(again, "s02", "unique")["actual"], orders[seed])
        self.assertGreater(len(set(orders.values())), 1, orders)

    def test_seed_must_fit_the_hash_seed(self):
        for bad in ("-1", "4294967296", "x"):
            with self.subTest(seed=bad):
                result = self.grade("--seed", bad)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("--seed", result.stderr)


class ExampleClassTest(Classroom):
    """The example class of examples/, graded as `make demo` grades it."""

    def setUp(self):
        super().setUp()
        self.examples = self.root / "examples"
        shutil.copytree(SOURCE_DIR / "examples", self.examples,
                        ignore=shutil.ignore_patterns(".tallyforge_extracted", "grace_lab3.zip"))
        subprocess.run(["zip", "-qr", str(self.examples / "submissions" / "grace_lab3.zip"), "grace_lab3"],
                       cwd=self.examples / "archives", check=True)

    def test_graded_twice_gives_the_same_files(self):
        outputs = []
        for name in ("first", "second"):
            out = self.root / name
            result = self.tool("grade", "submissions", "--tests", "tests", "--python", PYTHON,
                               "--out", str(out), cwd=self.examples)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs.append(((out / "grades.csv").read_bytes(), without_times((out / "results.json").read_text())))
        self.assertEqual(outputs[0], outputs[1])
        self.assertGreater(len(outputs[0][1]["reports"]), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
