"""Grading a class in shards: `grade --shard K/N`, `merge` and the scripts
of `slurm`, end to end. Shards of a class merged must give the files one
run gives, timings aside."""

import html
import json
import os
import pathlib
import stat
import subprocess

from classroom import Classroom, PYTHON, RUN_LIMIT_SECONDS, TALLYFORGE

ADD_SPEC = """
    [meta]
    name = "add"
    file = "hw.py"
    language = "python"
    function = "add"
    points = 6

    [[cases]]
    name = "small"
    args = [1, 2]
    expect = 3

    [[cases]]
    name = "negative"
    args = [-1, -1]
    expect = -2

    [[cases]]
    name = "secret"
    args = [100, 1]
    expect = 101
    hidden = true
"""

ECHO_SPEC = """
    [meta]
    name = "echo"
    file = "hw.py"
    language = "python"

    [[cases]]
    name = "echo a line"
    stdin = "hi\\n"
    expected_stdout = "hi\\n"
"""

RIGHT = """
    def add(a, b):
        return a + b
    if __name__ == "__main__":
        print(input())
"""

WRONG = """
    def add(a, b):
        return abs(a) + abs(b)
    if __name__ == "__main__":
        print(input() + "!")
"""

# WRONG under a misspelt name: found by similarity, which its feedback says.
MISNAMED = WRONG.replace("def add(", "def ad_d(")

BROKEN = """
    def add(a, b)
        return a + b
"""


# Seven students with distinct outcomes, spread over three shards.
CLASS = [("ana", RIGHT), ("ben", WRONG), ("cho", BROKEN), ("dev", RIGHT), ("eli", WRONG), ("fox", RIGHT),
         ("gil", MISNAMED)]
SPECS = {"01_add.toml": ADD_SPEC, "02_echo.toml": ECHO_SPEC}

def without_timings(results_json):
    doc = json.loads(results_json)
    for report in doc["reports"].values():
        for test in report["test_results"]:
            for case in test["cases"]:
                case["elapsed_ms"] = None
    return doc


def report_difference(single, merged):
    """How the report folder `merged` differs from `single`, timings aside;
    None when it does not. The folders `tallyforge slurm` adds beside the
    report (slurm/, partials/) are not compared."""
    def files(folder):
        return sorted(p.relative_to(folder) for p in folder.rglob("*")
                      if p.is_file() and p.relative_to(folder).parts[0] not in ("slurm", "partials"))
    if files(single) != files(merged):
        return f"other files: {files(single)} and {files(merged)}"
    for name in files(single):
        a, b = (single / name).read_text(), (merged / name).read_text()
        if name.name == "results.json":
            a, b = without_timings(a), without_timings(b)
        if a != b:
            return f"{name} differs"
    return None


class ShardedClass(Classroom):
    """Seven students and two specifications, with helpers to grade them
    in shards and compare report folders."""

    def setUp(self):
        super().setUp()
        for name, text in SPECS.items():
            self.spec(name, text)
        for name, source in CLASS:
            self.student(f"{name}_hw.py", source)

    def ok(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def shards(self, count, *extra, prefix="part"):
        dirs = []
        for k in range(1, count + 1):
            out = self.root / f"{prefix}{k}"
            self.ok(self.grade("--shard", f"{k}/{count}", "--out", str(out), *extra))
            dirs.append(out)
        return dirs

    def merge(self, *dirs, out=None):
        return self.tool("merge", *map(str, dirs), "--out", str(out or self.root / "merged"))

    def assert_same_report(self, single, merged):
        self.assertIsNone(report_difference(single, merged))
        self.assertTrue((merged / "feedback" / "cho.html").is_file())
        self.assertIn("Your function 'ad_d' was called for 'add'",
                      html.unescape((merged / "feedback" / "gil.html").read_text()))


class ShardTest(ShardedClass):
    def test_merged_shards_equal_one_run(self):
        for policy in ["linear", "sqrt"]:
            with self.subTest(policy=policy):
                single = self.root / f"single-{policy}"
                whole = self.ok(self.grade("--policy", policy, "--out", str(single)))
                parts = self.shards(3, "--policy", policy, prefix=f"{policy}-")
                sizes = [len(json.loads((p / "partial.json").read_text())["reports"]) for p in parts]
                self.assertEqual(sum(sizes), 7)
                self.assertLess(max(sizes), 7, "every student in one shard shows nothing")
                merged = self.root / f"merged-{policy}"
                result = self.ok(self.merge(*reversed(parts), out=merged))
                self.assertEqual(result.stdout.replace(str(merged), "OUT"), whole.stdout.replace(str(single), "OUT"))
                self.assert_same_report(single, merged)

    def test_more_shards_than_students(self):
        parts = self.shards(12)
        self.ok(self.merge(*parts))
        single = self.root / "single"
        self.ok(self.grade("--out", str(single)))
        self.assert_same_report(single, self.root / "merged")

    def test_merge_refuses_partials_that_do_not_make_one_run(self):
        p1, p2, p3 = self.shards(3)
        # Shard 2 graded again after the teacher edited a test, and with
        # another time limit.
        self.spec("02_echo.toml", ECHO_SPEC.replace("hi", "ho"))
        edited = self.root / "edited"
        self.ok(self.grade("--shard", "2/3", "--out", str(edited)))
        self.spec("02_echo.toml", ECHO_SPEC)
        slow = self.root / "slow"
        self.ok(self.grade("--shard", "2/3", "--timeout", "5", "--out", str(slow)))
        shared = self.root / "shared"
        self.ok(self.grade("--shard", "2/3", "--isolation", "student", "--out", str(shared)))
        # A partial with a student copied in from another shard.
        doubled = self.root / "doubled"
        doubled.mkdir()
        doc = json.loads((p1 / "partial.json").read_text())
        stranger, report = next(iter(json.loads((p2 / "partial.json").read_text())["reports"].items()))
        doc["reports"][stranger] = report
        (doubled / "partial.json").write_text(json.dumps(doc))
        # Partials that agree on a curve the tool does not know.
        curvy = []
        for part in (p1, p2, p3):
            copy = self.root / f"curvy-{part.name}"
            copy.mkdir()
            doc = json.loads((part / "partial.json").read_text())
            doc["fingerprint"]["options"]["policy"] = "curvy"
            (copy / "partial.json").write_text(json.dumps(doc))
            curvy.append(copy)

        cases = [
            ((p1, p3), "shard 2/3 is missing"),
            ((p1, p2, p3, p1), f"shard 1/3 given twice: {p1} and {p1}"),
            ((p1, edited, p3), f"partial {edited} was graded with other tests than {p1}"),
            ((p1, slow, p3), f"partial {slow} was graded with --timeout 5, {p1} with --timeout 10"),
            ((p1, shared, p3), f"partial {shared} was graded with --isolation student, {p1} with --isolation case"),
            ((doubled, p2, p3), f"student {stranger} appears in {doubled} and {p2}"),
            ((p1, self.subs, p3), f"{self.subs} is not a partial result of tallyforge grade --shard (no partial.json)"),
            (tuple(curvy), "the partials name an unknown grading policy `curvy`"),
        ]
        for dirs, message in cases:
            with self.subTest(message=message):
                result = self.merge(*dirs)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertEqual(result.stderr, f"tallyforge: error: {message}\n")
        self.assertFalse((self.root / "merged").exists())

    def test_merge_refuses_tests_changed_since_the_shards_ran(self):
        parts = self.shards(2)
        self.spec("01_add.toml", ADD_SPEC.replace("points = 6", "points = 7"))
        result = self.merge(*parts)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"tallyforge: error: the tests in {self.tests} changed since the shards were graded\n")

    def test_shard_argument_errors(self):
        cases = [
            (("--shard", "0/3", "--out", "x"), "--shard must be K/N with 1 <= K <= N (got `0/3`)"),
            (("--shard", "4/3", "--out", "x"), "--shard must be K/N with 1 <= K <= N (got `4/3`)"),
            (("--shard", "1/3"), "--shard needs --out, the folder of the partial result"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.grade(*args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"tallyforge: error: {message}\n")
        result = self.grade("--shard", "1/3", "--student", "ana", "--out", "x")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines()[0], "--student excludes --shard")


# A stand-in for sbatch: appends its arguments to a log (one JSON list a
# line) and prints a job id the way `sbatch --parsable` does.
FAKE_SBATCH = """#!{python}
import json, os, sys
log = os.environ["FAKE_SBATCH_LOG"]
with open(log, "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
calls = sum(1 for _ in open(log))
print("4{{}};cluster".format(calls))
"""


class SlurmScriptTest(ShardedClass):
    """The scripts `tallyforge slurm` writes, run by bash the way Slurm
    runs them, in folders whose names try to break out of the quoting."""

    def test_scripts_grade_and_merge_like_one_run(self):
        hostile = self.root / "it's $(touch pwned) `x` 100%"
        hostile.mkdir()
        subs = hostile / "subs"
        self.subs.rename(subs)
        out = hostile / "out"
        bin_dir = self.root / "bin"
        bin_dir.mkdir()
        sbatch = bin_dir / "sbatch"
        sbatch.write_text(FAKE_SBATCH.format(python=PYTHON))
        sbatch.chmod(sbatch.stat().st_mode | stat.S_IXUSR)
        log = self.root / "sbatch.log"
        env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}", FAKE_SBATCH_LOG=str(log))

        result = subprocess.run(
            [os.path.abspath(TALLYFORGE), "slurm", str(subs), "--tests", str(self.tests), "--shards", "3", "--out",
             str(out), "--python", PYTHON, "--submit", "--partition=short", "--time=00:10:00"],
            capture_output=True, text=True, env=env, cwd=self.root, timeout=RUN_LIMIT_SECONDS)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[-3:],
                         ["grading array job: 41", "merge job: 42", f"report: {out}"])
        array_call, merge_call = [json.loads(line) for line in log.read_text().splitlines()]
        logs = str(out).replace("%", "%%") + "/slurm/logs"
        self.assertEqual(array_call, ["--parsable", f"--output={logs}/grade-%A_%a.out", "--partition=short",
                                      "--time=00:10:00", f"{out}/slurm/grade.sh"])
        self.assertEqual(merge_call, ["--parsable", "--dependency=afterok:41", f"--output={logs}/merge-%j.out",
                                      "--partition=short", "--time=00:10:00", f"{out}/slurm/merge.sh"])

        # What Slurm would do: every array task, then the merge job.
        for k in range(1, 4):
            task = subprocess.run(["bash", str(out / "slurm" / "grade.sh")], capture_output=True, text=True,
                                  env=dict(os.environ, SLURM_ARRAY_TASK_ID=str(k)), cwd="/",
                                  timeout=RUN_LIMIT_SECONDS)
            self.assertEqual(task.returncode, 0, task.stderr)
        merge = subprocess.run(["bash", str(out / "slurm" / "merge.sh")], capture_output=True, text=True,
                               cwd="/", timeout=RUN_LIMIT_SECONDS)
        self.assertEqual(merge.returncode, 0, merge.stderr)
        self.assertFalse(any(self.root.rglob("pwned")))

        single = self.root / "single"
        self.ok(self.tool("grade", str(subs), "--tests", str(self.tests), "--python", PYTHON, "--out", str(single)))
        self.assert_same_report(single, out)

    def test_task_id_is_read_as_a_number_only(self):
        out = self.root / "out"
        self.ok(self.tool("slurm", str(self.subs), "--tests", str(self.tests), "--shards", "2", "--out", str(out)))
        task = subprocess.run(["bash", str(out / "slurm" / "grade.sh")], capture_output=True, text=True,
                              env=dict(os.environ, SLURM_ARRAY_TASK_ID="x[$(touch pwned)]"), cwd=self.root,
                              timeout=RUN_LIMIT_SECONDS)
        self.assertNotEqual(task.returncode, 0)
        self.assertFalse(any(self.root.rglob("pwned")))
        self.assertFalse((out / "partials").exists())

    def test_sbatch_options_must_be_one_argument(self):
        result = self.tool("slurm", str(self.subs), "--tests", str(self.tests), "--shards", "2", "--out",
                           str(self.root / "out"), "-p", "short")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "tallyforge: error: unexpected argument `-p`: sbatch options must be written --name=value\n")
