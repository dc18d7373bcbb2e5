"""Every visible case says what it gave the student's code: the call as
Python writes it (generated arguments included, long ones shortened) or a
program's standard input, on the feedback page and in Gradescope's output,
with values in Python notation only. Hidden cases show no input to the
student; results.json, the teacher's file, has every case's input."""

import html
import json
import re

from classroom import Classroom, Page, PYTHON

LONG = "x" * 5000

FUNCTION_SPEC = f"""
    [meta]
    name = "palindromes"
    file = "lab.py"
    language = "python"
    function = "is_palindrome"

    [[cases]]
    name = "racecar"
    args = ["racecar"]
    expect = true

    [[cases]]
    name = "drawn"
    parametrize = {{ count = 1, args = {{ word = 'choice(["<b>bold</b>"])' }} }}

    [[cases]]
    name = "long word"
    args = ["{LONG}"]
    expect = false

    [[cases]]
    name = "secret"
    args = ["top-secret-word"]
    expect = false
    hidden = true
"""

PROGRAM_SPEC = """
    [meta]
    name = "greeting"
    file = "lab.py"
    language = "python"

    [[cases]]
    name = "greets"
    stdin = "Ann\\n"
    expected_stdout = "Hello, Ann!\\n"
"""

STUDENT = """
    def is_palindrome(word):
        if word.startswith("<"):
            return word
        return None

    name = input()
    print("Hi", name)
"""


class FeedbackInputsTest(Classroom):
    def setUp(self):
        super().setUp()
        self.spec("01_palindromes.toml", FUNCTION_SPEC)
        self.spec("02_greeting.toml", PROGRAM_SPEC)
        self.student("bob_lab.py", STUDENT)

    def test_pages_and_results_show_the_inputs(self):
        out = self.root / "out"
        result = self.grade("--out", str(out))
        self.assertEqual(result.returncode, 0, result.stderr)

        raw = (out / "feedback" / "bob.html").read_text()
        page = Page(raw)
        calls = [html.unescape(text) for text in re.findall(r'<pre class="call">(.*?)</pre>', raw, re.S)]
        self.assertEqual(calls[:2], ["is_palindrome('racecar')", "is_palindrome('<b>bold</b>')"])
        self.assertEqual(len(calls), 3)
        self.assertTrue(calls[2].startswith("is_palindrome('xxx") and calls[2].endswith("\u2026)"), calls[2])
        self.assertLess(len(calls[2]), 300)
        self.assertNotIn("b", {tag for tag, _ in page.tags})  # the generated markup stays text
        self.assertIn('<th>Standard input</th><td><pre class="stdin">Ann\n</pre>', raw)
        self.assertNotIn("top-secret-word", raw)
        # Values once, in Python notation.
        self.assertRegex(page.text, r"Expected\s*True\s*Returned\s*None")
        self.assertNotIn("got null", raw)
        self.assertNotIn("expected true", raw)

        doc = json.loads((out / "results.json").read_text())
        results = doc["reports"]["bob"]["test_results"]
        cases = {c["case_name"]: c for r in results for c in r["cases"]}
        self.assertEqual(cases["racecar"]["call"], "is_palindrome('racecar')")
        self.assertEqual(cases["drawn [0]"]["call"], "is_palindrome('<b>bold</b>')")
        self.assertEqual(cases["secret"]["call"], "is_palindrome('top-secret-word')")  # the teacher's file
        self.assertEqual(cases["greets"]["stdin"], "Ann\n")
        self.assertNotIn("stdin", cases["racecar"])
        self.assertNotIn("call", cases["greets"])
        # The JSON texts stay in results.json.
        self.assertEqual((cases["racecar"]["expected"], cases["racecar"]["actual"]), ("true", "null"))

    def test_gradescope_output_shows_visible_inputs_only(self):
        submission = self.root / "autograder" / "submission"
        submission.mkdir(parents=True)
        (submission / "lab.py").write_text((self.subs / "bob_lab.py").read_text())
        results = self.root / "autograder" / "results" / "results.json"
        result = self.tool("gradescope", "--tests", str(self.tests), "--submission", str(submission),
                           "--results", str(results), "--python", PYTHON)
        self.assertEqual(result.returncode, 0, result.stderr)
        tests = {t["name"]: t for t in json.loads(results.read_text())["tests"]}
        self.assertEqual(tests["palindromes \u203a racecar"]["output"],
                         "Call: is_palindrome('racecar')\n\nExpected:\nTrue\n\nActual:\nNone")
        self.assertTrue(tests["palindromes \u203a drawn [0]"]["output"].startswith(
            "Call: is_palindrome('<b>bold</b>')\n\n"))
        self.assertTrue(tests["greeting \u203a greets"]["output"].startswith("Standard input:\nAnn\n\n"))
        secret = tests["palindromes \u203a secret"]
        self.assertEqual((secret["visibility"], secret["output"]), ("hidden", "Expected:\nFalse\n\nActual:\nNone"))
