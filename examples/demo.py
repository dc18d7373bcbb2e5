"""Grade the example class of Lab 3 and print the results.

Run from anywhere (`make demo` does this for you):

    PYTHONPATH=build/python python3.12 examples/demo.py [--python PATH] [--student ID]

--python is the interpreter that runs the students' code (default: the one
running this script); --student picks whose failures are listed in detail.
"""
import argparse
import os
import shutil
import sys
import zipfile
from collections import Counter
from pathlib import Path

import _tallyforge

HERE = Path(__file__).resolve().parent


def pack_zip_submissions():
    """Zip each folder of archives/ into submissions/, as a student would.

    The grader unpacks archives into submissions/.tallyforge_extracted/ and
    keeps them between runs; the stale copy is removed so the fresh archive
    is the one graded.
    """
    for folder in sorted(p for p in Path("archives").iterdir() if p.is_dir()):
        archive = Path("submissions") / f"{folder.name}.zip"
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zf:
            for source in sorted(p for p in folder.rglob("*") if p.is_file()):
                zf.write(source, source.relative_to(folder.parent))
        shutil.rmtree(Path("submissions", ".tallyforge_extracted", folder.name),
                      ignore_errors=True)


def failures(report):
    """(spec name, case) for every case that did not pass."""
    return [(spec["spec_name"], case)
            for spec in report["test_results"] for case in spec["cases"]
            if case["status"] != "passed"]


def outcome(report):
    """One line: counts of each non-passed status, then the first problem."""
    failed = failures(report)
    if not failed:
        return "all passed"
    counts = Counter(case["status"] for _, case in failed)
    summary = ", ".join(f"{n} {status}" for status, n in sorted(counts.items()))
    # The last line of a message is its gist (a syntax error spans several).
    first = failed[0][1]["failure"]["message"].strip().splitlines()[-1]
    return f"{summary}; first: {first[:60]}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--python", default=sys.executable,
                        help="interpreter for the students' code")
    parser.add_argument("--student", default="bob",
                        help="student whose failures are listed")
    options = parser.parse_args()

    # The specs name their reference solution relative to examples/.
    os.chdir(HERE)
    pack_zip_submissions()

    results = _tallyforge.grade(["submissions"], "tests", python=options.python)

    print(f"{'student':<8} {'passed':>7} {'grade':>6} {'lint':>5}  outcome")
    for result in results:
        report = result.to_dict()
        lint = report["lint_score"]
        lint_text = "-" if lint is None else f"{lint:.0f}"
        print(f"{result.student_id:<8} {result.passed:>3}/{result.total:<3} "
              f"{result.grade:>6.1f} {lint_text:>5}  {outcome(report)}")

    chosen = next((r for r in results if r.student_id == options.student), None)
    if chosen is None:
        sys.exit(f"no submission from {options.student!r}")
    print(f"\nFailures of {chosen.student_id}:")
    for spec_name, case in failures(chosen.to_dict()):
        message = case["failure"]["message"].rstrip().replace("\n", "\n      ")
        print(f"  {spec_name} / {case['case_name']}: {case['status']}\n      {message}")


if __name__ == "__main__":
    main()
