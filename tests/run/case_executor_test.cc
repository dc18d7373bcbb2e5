/*
 * Follows a submission from choosing the student's file, through running a function call or a
 * whole program in Python, to the status, texts and failure of a CaseResult. Table tests hand
 * ready-made output to the judging and crash-reading functions, while the ExecuteCaseTest tests
 * write small Python files to a temporary folder and run them. A specification with a function
 * takes the call path; one whose function was reset runs the file as a program and compares its
 * standard output. The last tests pick checkers directly and replace the process runner to reach
 * errors that a real child does not give on demand.
 */
#include "run/case_executor.h"

#include <gtest/gtest.h>

#include "checker/checker_resolver.h"
#include "json/json_text.h"
#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::make_case;
using testing::TempDir;

// Creates the files in `dir` and returns them in the order given. The order matters to the caller,
// because a tie between equally good names goes to the earlier file. `dir` has to outlive the use
// of the result, which refers to files inside it.
std::vector<StudentFile> files_named(const TempDir& dir, std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<StudentFile> files;
  for (auto& [name, text] : entries) files.push_back(dir.student_file(name, text));
  return files;
}

std::string chosen(const std::optional<StudentFile>& f) { return f ? f->path.filename().string() : "<none>"; }

// A name that ends with the target wins even when listed later: 12345_hw1.py beats hw1_old.py.
// Failing that, names are scored by likeness, and of hw1_a.py and hw1_b.py, which score alike, the
// first listed is taken. When no name resembles solution.py, the hint `solve` picks b.py because
// its text defines that function. With no likeness and no hint, nothing is chosen.
TEST(FindStudentFile, EndsWithThenScores) {
  TempDir dir;
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string target;
    std::optional<std::string> hint;
    std::string expected;
  } cases[] = {
      {{{"hw1_old.py", ""}, {"12345_hw1.py", ""}}, "hw1.py", std::nullopt, "12345_hw1.py"},
      {{{"notes.py", ""}, {"hw1_old.py", ""}}, "hw1.py", std::nullopt, "hw1_old.py"},
      {{{"notes_hw1_v.py", ""}, {"7_2_hw1_final.py", ""}}, "hw1.py", std::nullopt, "7_2_hw1_final.py"},
      {{{"a.py", "x = 1\n"}, {"b.py", "def solve(n):\n  return n\n"}}, "solution.py", "solve", "b.py"},
      {{{"hw1_a.py", ""}, {"hw1_b.py", ""}}, "hw1.py", std::nullopt, "hw1_a.py"},
      {{{"other.py", ""}}, "hw1.py", std::nullopt, "<none>"},
      {{}, "hw1.py", std::nullopt, "<none>"},
  };
  // The rows carry no label, so a failed check is identified by its index in the table, counted
  // from 0.
  int n = 0;
  for (const Case& c : cases) {
    // A fresh folder for the row: several rows reuse names such as notes.py and hw1_old.py, which
    // would otherwise overwrite one another. It lives until the row's check is done.
    TempDir each;
    std::vector<StudentFile> files = files_named(each, c.files);
    std::optional<std::string_view> hint;
    // The view points into the row's own string, which lives as long as the table, so it stays
    // valid during the call.
    if (c.hint) hint = *c.hint;
    EXPECT_EQ(chosen(find_student_file_with_hint(files, c.target, hint)), c.expected) << "case " << n;
    ++n;
  }
}

// One row for evaluate_function_result: the case, the text the helper printed, and the fields the
// result must hold. For the optional members nullopt means that the field must be absent, which
// differs from empty: the "empty" row wants an actual of "" but no expected text.
struct EvalCase {
  const char* label;
  TestCase test_case;
  std::string output;
  TestStatus status;
  std::optional<std::string> actual;
  std::optional<std::string> expected;
  std::optional<std::string> message;
};

// The cases built here share the name "c", which the loop below compares with the result's
// case_name.
TestCase with_expect(Json v) {
  TestCase c = make_case("c");
  c.expect = std::move(v);
  return c;
}
// Sets the error type and leaves `expect` unset, so the case can pass only through a raised error.
TestCase with_error(const std::string& e) {
  TestCase c = make_case("c");
  c.expect_error = e;
  return c;
}
// Picks the builtin by its enum value; the same CheckMethod can also hold a CheckSpec table, as
// the resolver tests further down do.
TestCase with_check(Json v, BuiltinChecker checker) {
  TestCase c = with_expect(std::move(v));
  c.check = CheckMethod{checker};
  return c;
}

// A wrong answer or a raised error gives kFailed, while output that is not one valid JSON document
// gives kError. NaN is not JSON, so it is refused at its first letter, column 23. An `ok` that is
// not a boolean true, such as "yes", counts as a failed call; its missing type then reads as
// "Unknown" and its missing message as empty, giving "Unknown: ". The exact comparison also looks
// at the kind of number, so 3.0 does not match 3.
TEST(EvaluateFunctionResult, EveryOutcome) {
  PythonExecutor py = testing::test_executor();
  EvalCase cases[] = {
      {"pass", with_expect(Json(3)), R"({"ok": true, "value": 3, "type": "int"})", TestStatus::kPassed, "3", "3",
       std::nullopt},
      {"kind strict", with_expect(Json(3)), R"({"ok": true, "value": 3.0, "type": "float"})", TestStatus::kFailed,
       "3.0", "3", "expected 3, got 3.0"},
      {"no expect", make_case("c"), R"({"ok": true, "value": null})", TestStatus::kPassed, "null", std::nullopt,
       std::nullopt},
      {"approx by name", with_check(Json(0.3), BuiltinChecker::kApprox),
       R"({"ok": true, "value": 0.30000000000000004})", TestStatus::kPassed, "0.30000000000000004", "0.3",
       std::nullopt},
      {"exact by name", with_check(Json(1), BuiltinChecker::kExact), R"({"ok": true, "value": 2})", TestStatus::kFailed,
       "2", "1", "expected 1, got 2"},
      {"returned but error expected", with_error("ValueError"), R"({"ok": true, "value": [1, 2]})",
       TestStatus::kFailed, "[1,2]", "ValueError error", "Expected ValueError but function returned [1,2]"},
      {"expected error", with_error("ValueError"),
       R"({"ok": false, "error_type": "ValueError", "error_message": "bad"})", TestStatus::kPassed, "ValueError: bad",
       "ValueError (expected)", std::nullopt},
      {"other error", with_error("ValueError"), R"({"ok": false, "error_type": "KeyError", "error_message": "'k'"})",
       TestStatus::kFailed, "KeyError: 'k'", "ValueError error", "KeyError: 'k'"},
      {"error with expect", with_expect(Json("x")), R"({"ok": false, "error_type": "ImportError", "error_message": "m"})",
       TestStatus::kFailed, "ImportError: m", "\"x\"", "ImportError: m"},
      {"missing members", make_case("c"), R"({"ok": "yes"})", TestStatus::kFailed, "Unknown: ", std::nullopt,
       "Unknown: "},
      {"not json", with_expect(Json(1)), "hello\n{\"ok\": true}", TestStatus::kError, "hello\n{\"ok\": true}",
       std::nullopt, "Failed to parse helper output: expected value at line 1 column 1"},
      {"NaN", make_case("c"), R"({"ok": true, "value": NaN})", TestStatus::kError, R"({"ok": true, "value": NaN})",
       std::nullopt, "Failed to parse helper output: expected value at line 1 column 23"},
      {"empty", make_case("c"), "", TestStatus::kError, "", std::nullopt,
       "Failed to parse helper output: EOF while parsing a value at line 1 column 0"},
  };
  for (const EvalCase& c : cases) {
    // The 7 is an arbitrary elapsed time, handed in so that the check below can see it carried
    // into the result unchanged.
    CaseResult r = evaluate_function_result(py, c.test_case, c.output, 7);
    EXPECT_EQ(r.case_name, "c") << c.label;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(r.actual, c.actual) << c.label;
    EXPECT_EQ(r.expected, c.expected) << c.label;
    // Turned into an optional so that an unexpected failure on a passing row shows up as a
    // mismatch instead of going unnoticed.
    EXPECT_EQ(r.failure ? std::optional<std::string>(r.failure->message) : std::nullopt, c.message) << c.label;
    EXPECT_EQ(r.elapsed_ms, 7u) << c.label;
    // Unreadable output is kept whole in the details, so that whoever reads the report can see
    // what was printed. The ASSERT comes first because the next line dereferences the failure.
    if (c.status == TestStatus::kError) {
      ASSERT_TRUE(r.failure);
      EXPECT_EQ(r.failure->details, c.output) << c.label;
    }
  }
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the file search of another.
class ExecuteCaseTest : public ::testing::Test {
 protected:
  PythonExecutor py_ = testing::test_executor();
  TempDir dir_;
};

// With no files to choose from, the search fails before Python is started: the time is exactly 0
// and neither an actual nor an expected text is set.
TEST_F(ExecuteCaseTest, NoMatchingFile) {
  TestSpec spec = testing::function_spec("hw1.py", "f");
  CaseResult r = execute_case(py_, {}, spec, make_case("c"), 5);
  EXPECT_EQ(r.status, TestStatus::kError);
  EXPECT_EQ(r.failure->message, "No file matching 'hw1.py' found in submission");
  EXPECT_EQ(r.failure->details, "");
  EXPECT_EQ(r.elapsed_ms, 0u);
  // This tests whether the fields are present, not what they hold; an empty string in either would
  // fail it.
  EXPECT_FALSE(r.actual || r.expected);
}

// One student file serves all the calls, with just the function name and the case changing between
// them. Its top level prints and calls input(), so each run also shows that such code does not
// keep the functions from being reached.
TEST_F(ExecuteCaseTest, FunctionCallsThroughTheHarness) {
  std::vector<StudentFile> files{dir_.student_file(
      "alice_hw1.py",
      "import math\nprint('loading')\nname = input('?')\n"
      "def calcSum(a, b):\n    return a + b\n"
      "def boom(x):\n    raise ValueError('bad ' + str(x))\n"
      "def loud():\n    print('hi')\n    return 1\n"
      "def spin():\n    while True: pass\n"
      "def uses_var():\n    return LIMIT\n")};
  // Two near matches are at work: alice_hw1.py is found because it ends with hw1.py, and calc_sum
  // finds calcSum because exact_names is not set here.
  TestSpec spec = testing::function_spec("hw1.py", "calc_sum");
  // The file uses LIMIT without defining it, so the uses_var call below can pass only if the
  // specification's variables reach the student's module.
  spec.vars["LIMIT"] = Json(5);
  TestCase sum = make_case("sum", {Json(2), Json(3)});
  sum.expect = Json(5);
  CaseResult r = execute_case(py_, files, spec, sum, 10);
  EXPECT_EQ(r.status, TestStatus::kPassed) << (r.failure ? r.failure->message : "");
  EXPECT_EQ(r.actual, "5");

  spec.meta.function = "boom";
  TestCase boom = make_case("boom", {Json(1)});
  boom.expect_error = "ValueError";
  r = execute_case(py_, files, spec, boom, 10);
  EXPECT_EQ(r.status, TestStatus::kPassed);
  // The argument 1 goes through the student's own text, 'bad ' + str(1), and the error type is put
  // in front of the message.
  EXPECT_EQ(r.actual, "ValueError: bad 1");

  // What the student prints is captured apart from the answer (it used to
  // spoil the answer with a parse error): a correct value passes with
  // nothing extra, a wrong one shows the printed text after the details.
  spec.meta.function = "loud";
  TestCase loud = make_case("loud");
  loud.expect = Json(1);
  r = execute_case(py_, files, spec, loud, 10);
  EXPECT_EQ(r.status, TestStatus::kPassed) << (r.failure ? r.failure->details : "");
  // A correct answer leaves no failure behind, although the file printed both while loading and
  // during the call.
  EXPECT_FALSE(r.failure);
  loud.expect = Json(2);
  r = execute_case(py_, files, spec, loud, 10);
  EXPECT_EQ(r.status, TestStatus::kFailed);
  // The details stay empty because the printed text has a field of its own. That field holds the
  // loading output first and then the call's, without the '?' prompt passed to input().
  EXPECT_EQ(r.failure->details, "");
  EXPECT_EQ(r.student_output, "loading\nhi\n");

  spec.meta.function = "uses_var";
  TestCase var = make_case("var");
  var.expect = Json(5);
  EXPECT_EQ(execute_case(py_, files, spec, var, 10).status, TestStatus::kPassed);

  spec.meta.function = "spin";
  TestCase spin = make_case("spin");
  spin.expect = Json::array({1});
  // The limit is one second here, since the function loops forever and the test has to wait it
  // out.
  r = execute_case(py_, files, spec, spin, 1);
  EXPECT_EQ(r.status, TestStatus::kTimeout);
  EXPECT_EQ(r.failure->message, "Timed out after 1s");
  // A timeout still reports what was wanted, as JSON text, but has no answer to show. The elapsed
  // time covers at least the full limit of 1000 ms.
  EXPECT_EQ(r.expected, "[1]");
  EXPECT_FALSE(r.actual);
  EXPECT_GE(*r.elapsed_ms, 1000u);
}

// The import stands at the top of the file, so it fails before f can be called. It is reported as
// an ordinary ImportError with kFailed, not kError, and therefore also satisfies a case that
// expects that very error, as the second run shows.
TEST_F(ExecuteCaseTest, ForbiddenImportFailsTheCase) {
  std::vector<StudentFile> files{dir_.student_file("hw.py", "import os\ndef f():\n    return 1\n")};
  TestSpec spec = testing::function_spec("hw.py", "f");
  CaseResult r = execute_case(py_, files, spec, make_case("c"), 10);
  EXPECT_EQ(r.status, TestStatus::kFailed);
  EXPECT_EQ(r.actual, "ImportError: Module 'os' is not allowed in student code");
  TestCase expecting = make_case("c");
  expecting.expect_error = "ImportError";
  EXPECT_EQ(execute_case(py_, files, spec, expecting, 10).status, TestStatus::kPassed);
}

TEST_F(ExecuteCaseTest, IoTests) {
  std::vector<StudentFile> files{dir_.student_file(
      "prog.py", "import sys\ndata = sys.stdin.read()\nprint('got:' + data.upper())\n")};
  TestSpec spec = testing::function_spec("prog.py", "unused");
  // Removing the function is what selects the program path; the name "unused" merely fills the
  // helper's parameter.
  spec.meta.function.reset();

  TestCase pass = make_case("io");
  pass.stdin_text = "abc";
  pass.expected_stdout = "got:ABC\n";
  CaseResult r = execute_case(py_, files, spec, pass, 10);
  EXPECT_EQ(r.status, TestStatus::kPassed);
  EXPECT_EQ(r.actual, "got:ABC\n");
  EXPECT_EQ(r.expected, "got:ABC\n");

  // The comparison is exact: the same output fails when the expected text lacks the final newline.
  // The details then quote both texts under their own headings, so the difference can be seen.
  TestCase mismatch = make_case("io");
  mismatch.stdin_text = "abc";
  mismatch.expected_stdout = "got:ABC";
  r = execute_case(py_, files, spec, mismatch, 10);
  EXPECT_EQ(r.status, TestStatus::kFailed);
  EXPECT_EQ(r.failure->message, "stdout mismatch");
  EXPECT_EQ(r.failure->details, "expected:\ngot:ABC\nactual:\ngot:ABC\n");

  // Without an input the program reads an empty standard input at once.
  TestCase no_input = make_case("io");
  no_input.expected_stdout = "got:\n";
  EXPECT_EQ(execute_case(py_, files, spec, no_input, 10).status, TestStatus::kPassed);
}

// Everything a result shows the student, for checks that no folder of the
// grading machine is named.
std::string shown_texts(const CaseResult& r) {
  // The expected text is left out on purpose: it comes from the teacher and may name a folder.
  // Absent fields count as empty.
  std::string all = r.actual.value_or("") + r.traceback.value_or("") + r.student_output.value_or("");
  if (r.failure) all += r.failure->message + r.failure->details;
  return all;
}

// Runs one failure of each kind and checks the separate fields. load_failed tells an error met
// while loading the file, such as a syntax error or exit() at the top level, from one met after
// loading, such as an exception in the call or a function that does not exist.
TEST_F(ExecuteCaseTest, ErrorsAreReportedAsFieldsWithTheStudentsFramesOnly) {
  std::vector<StudentFile> files{
      dir_.student_file("lab5.py",
                        "import json\nimport sys\n"
                        "def chunk(xs, n):\n    print('chunking')\n    return helper(xs)\n"
                        "def helper(xs):\n    return json.loads(xs)\n"
                        "def leave():\n    sys.exit(0)\n"
                        "def chunks():\n    return 1\n"
                        "class Main:\n    pass\n"),
      dir_.student_file("syntax_lab5.py", "def chunk(xs:\n    return xs\n"),
      dir_.student_file("exiting_lab5.py", "exit()\n"),
  };
  // The real path of the submission folder, which must appear in none of the shown texts.
  const std::string folder = dir_.path().string();
  struct Case {
    const char* label;
    std::string file;
    std::string function;
    std::vector<Json> args;
    std::string exception_type;
    bool load_failed;
    std::string message_part;
    std::string traceback_part;  // empty: no traceback with frames expected
  } cases[] = {
      // Only the student's two frames: neither the harness's nor json's.
      {"raised", "lab5.py", "chunk", {Json("{"), Json(2)}, "JSONDecodeError", false, "JSONDecodeError: Expecting",
       "Traceback (most recent call last):\n  File \"lab5.py\", line 5, in chunk\n    return helper(xs)\n"},
      {"exit in the call", "lab5.py", "leave", {}, "SystemExit", false,
       "The code called exit() (SystemExit: 0) instead of returning a value", "File \"lab5.py\", line 9, in leave"},
      {"not found", "lab5.py", "zzz_unknown", {}, "AttributeError", false,
       "Function 'zzz_unknown' not found; the file defines: Main, chunk, chunks, helper, leave", ""},
      {"syntax error", "syntax_lab5.py", "chunk", {}, "SyntaxError", true, "File \"syntax_lab5.py\", line 1", ""},
      {"exit while loading", "exiting_lab5.py", "chunk", {}, "SystemExit", true,
       "The file called exit() while loading (SystemExit: None)", "File \"exiting_lab5.py\", line 1, in <module>"},
  };
  for (const Case& c : cases) {
    TestSpec spec = testing::function_spec(c.file, c.function);
    // Takes names as written, so that zzz_unknown is reported as missing together with the names
    // the file does define, instead of being matched to a similar one.
    spec.meta.exact_names = true;
    CaseResult r = execute_case(py_, files, spec, make_case("c", c.args), 10);
    EXPECT_EQ(r.status, TestStatus::kFailed) << c.label;
    EXPECT_EQ(r.exception_type, c.exception_type) << c.label;
    EXPECT_EQ(r.load_failed, c.load_failed) << c.label;
    ASSERT_TRUE(r.failure) << c.label;
    // A part is enough here, since the rest of a message can be Python's own wording, as after
    // "JSONDecodeError: Expecting".
    EXPECT_NE(r.failure->message.find(c.message_part), std::string::npos) << c.label << ": " << r.failure->message;
    EXPECT_EQ(r.failure->details, "") << c.label;
    // A syntax error may still carry an excerpt of the source in this field, so the check rejects
    // the "Traceback" heading and not the text as a whole.
    if (c.traceback_part.empty()) {
      EXPECT_TRUE(!r.traceback || r.traceback->find("Traceback") == std::string::npos) << c.label;
    } else {
      ASSERT_TRUE(r.traceback) << c.label;
      EXPECT_NE(r.traceback->find(c.traceback_part), std::string::npos) << c.label << ":\n" << *r.traceback;
      // A frame named "<string>" would belong to the harness and one under json/ to the library;
      // neither would help the student.
      EXPECT_EQ(r.traceback->find("<string>"), std::string::npos) << c.label;
      EXPECT_EQ(r.traceback->find("json/"), std::string::npos) << c.label;
    }
    EXPECT_EQ(shown_texts(r).find(folder), std::string::npos) << c.label << ": " << shown_texts(r);
  }
  // What the code printed is a field of its own, and a teacher's run of a
  // reference solution still reads the traceback from the details.
  TestSpec spec = testing::function_spec("lab5.py", "chunk");
  CaseResult r = execute_case(py_, files, spec, make_case("c", {Json("{"), Json(2)}), 10, /*traceback=*/true);
  // The text was printed before helper() raised, so output survives a call that fails.
  EXPECT_EQ(r.student_output, "chunking\n");
  EXPECT_TRUE(r.failure->details.starts_with("Traceback (most recent call last):\n  File \"lab5.py\""))
      << r.failure->details;
}

TEST_F(ExecuteCaseTest, ProgramCrashIsTold) {
  std::vector<StudentFile> files{
      dir_.student_file("avg.py", "import sys\nprint('start')\nprint('warn', file=sys.stderr)\nn = 1 / 0\n"),
      dir_.student_file("quits.py", "import sys\nprint('done')\nsys.exit(0)\n"),
      dir_.student_file("fails.py", "import sys\nsys.exit('usage: avg NUMBERS')\n")};
  TestSpec spec = testing::function_spec("avg.py", "unused");
  spec.meta.function.reset();
  TestCase test_case = make_case("io");
  test_case.expected_stdout = "start\n0.5\n";
  CaseResult r = execute_case(py_, files, spec, test_case, 10);
  EXPECT_EQ(r.status, TestStatus::kFailed);
  // The message still speaks of the output, because that is what was compared; the crash is added
  // in exception_type, and problem_label prefers it as the headline.
  EXPECT_EQ(r.failure->message, "stdout mismatch");
  EXPECT_EQ(r.exception_type, "ZeroDivisionError");
  EXPECT_EQ(problem_label(r), "crashed: ZeroDivisionError");
  ASSERT_TRUE(r.traceback);
  // Compared in full: the file appears by name without its folder, and the marker line is the one
  // Python draws below the failing expression.
  EXPECT_EQ(*r.traceback,
            "Traceback (most recent call last):\n  File \"avg.py\", line 4, in <module>\n    n = 1 / 0\n"
            "        ~~^~~\nZeroDivisionError: division by zero\n");
  // Holds what went to standard error ahead of the traceback. "start" went to standard output and
  // belongs to the comparison instead.
  EXPECT_EQ(r.student_output, "warn\n");
  EXPECT_EQ(shown_texts(r).find(dir_.path().string()), std::string::npos) << shown_texts(r);

  // A program that ends itself, with or without a message, did not crash.
  for (const char* file : {"quits.py", "fails.py"}) {
    spec.meta.file = file;
    r = execute_case(py_, files, spec, test_case, 10);
    EXPECT_EQ(r.status, TestStatus::kFailed) << file;
    EXPECT_FALSE(r.exception_type) << file;
    EXPECT_EQ(problem_label(r), "stdout mismatch") << file;
  }
  // Exit status 0 with the expected output passes.
  spec.meta.file = "quits.py";
  // The same program as in the loop above now passes, so its earlier failure came from the output
  // alone.
  test_case.expected_stdout = "done\n";
  EXPECT_EQ(execute_case(py_, files, spec, test_case, 10).status, TestStatus::kPassed);
}

// Works on text and an exit code, without running a program. A crash needs a nonzero status and an
// ending that looks like Python's error report: a traceback, or the File line of a syntax error.
// That is why "usage: avg NUMBERS" is not taken for an error type despite its colon. Of a dotted
// type only the last part is kept, so json.decoder.JSONDecodeError becomes JSONDecodeError.
TEST(ProgramCrash, ReadsTheLaunchersLastLines) {
  struct Case {
    const char* label;
    std::string stderr_text;
    int code;
    std::optional<std::string> type;
    std::string printed;
  } cases[] = {
      {"traceback after other output",
       "warn\nTraceback (most recent call last):\n  File \"a.py\", line 1, in <module>\n    1/0\n"
       "ZeroDivisionError: division by zero\n",
       1, "ZeroDivisionError", "warn\n"},
      {"syntax error without frames", "  File \"a.py\", line 1\n    def f(:\n         ^\nSyntaxError: bad\n", 1,
       "SyntaxError", ""},
      {"dotted type, no message",
       "Traceback (most recent call last):\n  File \"a.py\", line 2, in <module>\njson.decoder.JSONDecodeError\n", 1,
       "JSONDecodeError", ""},
      {"status 0", "Traceback (most recent call last):\nValueError: x\n", 0, std::nullopt, ""},
      {"exit with a message", "usage: avg NUMBERS\n", 1, std::nullopt, ""},
      {"nothing printed", "", 1, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto crash = program_crash(c.stderr_text, ExitStatus::exited(c.code));
    EXPECT_EQ(crash ? std::optional<std::string>(crash->exception_type) : std::nullopt, c.type) << c.label;
    if (crash) {
      EXPECT_EQ(crash->printed, c.printed) << c.label;
      // The split must lose nothing: the two parts joined give back the original text. In the
      // first row they are "warn\n" and everything from the Traceback line on.
      EXPECT_EQ(crash->printed + crash->traceback, c.stderr_text) << c.label;
    }
  }
}

// A folder in front of a file name is removed together with its slash, and a folder standing alone
// becomes ".", so the sentences around them still read well.
TEST(HideFolders, WritesFoldersAwayInEveryShownText) {
  CaseResult r;
  r.actual = "FileNotFoundError: '/srv/class/subs/data.txt'";
  r.failure = FailureDetail{"in /srv/class/subs/x/y.py and /srv/class/subs", "/tmp/scratch-1/out.txt"};
  r.traceback = "File \"/srv/class/subs/x/y.py\", line 1";
  r.student_output = "cwd /tmp/scratch-1";
  r.expected = "/srv/class/subs/kept";  // the teacher's text: left alone
  // The parent folder is listed before its subfolder x, yet /srv/class/subs/x/y.py must come out
  // as y.py and not x/y.py. The longer match therefore has to win whatever the order of the list.
  hide_folders(r, {"/srv/class/subs", "/srv/class/subs/x", "/tmp/scratch-1"});
  EXPECT_EQ(r.actual, "FileNotFoundError: 'data.txt'");
  EXPECT_EQ(r.failure->message, "in y.py and .");
  EXPECT_EQ(r.failure->details, "out.txt");
  EXPECT_EQ(r.traceback, "File \"y.py\", line 1");
  EXPECT_EQ(r.student_output, "cwd .");
  EXPECT_EQ(r.expected, "/srv/class/subs/kept");
}

// The program sleeps and never reads, so a write of its input would block once the pipe is full.
// The time limit must hold during that write too, not just while waiting for output.
TEST_F(ExecuteCaseTest, IoTestTimesOutWithoutReadingItsInput) {
  std::vector<StudentFile> files{dir_.student_file("prog.py", "import time\ntime.sleep(60)\n")};
  TestSpec spec = testing::function_spec("prog.py", "unused");
  spec.meta.function.reset();
  TestCase big = make_case("io");
  big.stdin_text = std::string(4 << 20, 'x');  // far more than a pipe holds
  big.expected_stdout = "done\n";
  CaseResult r = execute_case(py_, files, spec, big, 1);
  EXPECT_EQ(r.status, TestStatus::kTimeout);
  EXPECT_EQ(r.expected, "done\n");
  EXPECT_EQ(r.failure->message, "Timed out after 1s");
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST(ResolveChecker, ChoosesByTheCaseCheck) {
  PythonExecutor py = testing::test_executor();
  // Resolves the checker for a case and applies it directly to two JSON values, so no student code
  // runs.
  auto verdict = [&](std::optional<CheckMethod> check, Json result, Json expected) {
    TestCase c = make_case("c");
    c.check = std::move(check);
    return resolve_checker(py, c)->check(CheckInput{std::move(result), std::move(expected), Json(nullptr)});
  };
  // Lets a row set just the CheckSpec members it is about; the others keep their defaults.
  auto table = [](auto fill) {
    CheckSpec s;
    fill(s);
    return CheckMethod{s};
  };
  // No check, "exact" (also what an unknown name reads as) and empty tables
  // compare exactly.
  EXPECT_FALSE(verdict(std::nullopt, Json(1.0), Json(1)).pass);
  // 1.0 against 1 separates the two builtins: the exact one fails on the kind of number, while
  // approx compares the values and passes.
  EXPECT_FALSE(verdict(CheckMethod{BuiltinChecker::kExact}, Json(1.0), Json(1)).pass);
  EXPECT_FALSE(verdict(CheckMethod{CheckSpec{}}, Json(1.0), Json(1)).pass);
  EXPECT_TRUE(verdict(CheckMethod{BuiltinChecker::kApprox}, Json(1.0), Json(1)).pass);
  // A builtin wins over rhai; tolerance reaches approx.
  EXPECT_TRUE(verdict(table([](CheckSpec& s) {
                        // The difference of 0.4 lies within the tolerance of 0.5, so approx
                        // passes. The script "false" would fail any value, which shows that it was
                        // not consulted.
                        s.builtin = BuiltinChecker::kApprox;
                        s.tolerance = 0.5;
                        s.rhai = "false";
                      }),
                      Json(1.4), Json(1))
                  .pass);
  // Without a builtin (also what an unknown one reads as), rhai comes
  // before python.
  CheckOutput rhai = verdict(table([](CheckSpec& s) { s.rhai = "result > 10"; s.python = "x.py"; }),
                             Json(3), Json(nullptr));
  // With a result of 3 the script is false. The message quotes the script, which proves that it
  // ran and not x.py.
  EXPECT_EQ(rhai.message, "Rhai check failed: `result > 10` evaluated to false");
  CheckOutput python = verdict(table([](CheckSpec& s) { s.python = "/no/such/checker.py"; }), Json(3), Json(3));
  EXPECT_FALSE(python.pass);
  // The values are equal, yet a checker that cannot be opened must not count as a pass. Python
  // itself ends with status 2 in that case, and only the start of the message is compared because
  // its own error text follows.
  EXPECT_EQ(python.message.rfind("Python checker '/no/such/checker.py' exited with exit status: 2: ", 0), 0u)
      << python.message;
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

/// A runner whose every run fails the given way, as a real child cannot.
class FailingRunner : public ProcessRunner {
 public:
  explicit FailingRunner(ProcessError error) : error_(std::move(error)) {}
  // Ignores the command, the deadline and the cancel token, and hands out a copy of the stored
  // error, so repeated calls give the same outcome.
  ChildRunOutcome run(const Command&, const Deadline&, const CancelToken*) override {
    ChildRunOutcome out;
    out.status = RunStatus::kFailed;
    out.error = error_;
    return out;
  }

 private:
  ProcessError error_;
};

// The numbers are system error codes, and their text ends up in the message. The program path
// words a failed start and a failed wait differently, while the call path puts "Failed to spawn
// python" before both.
TEST(ExecuteCaseFailures, SpawnAndWaitErrorsPerPath) {
  testing::TempDir dir;
  std::vector<StudentFile> files{dir.student_file("hw.py", "def f():\n    return 1\n")};
  TestSpec call_spec = testing::function_spec("hw.py", "f");
  TestSpec io_spec = call_spec;
  // Same file and settings, but without a function, which sends the case down the program path.
  io_spec.meta.function.reset();
  struct Case {
    const TestSpec* spec;
    ProcessError error;
    std::string message;
  } cases[] = {
      {&io_spec, ProcessError::spawn(2), "Failed to spawn: No such file or directory (os error 2)"},
      {&io_spec, ProcessError::wait(10), "Process error: No child processes (os error 10)"},
      {&call_spec, ProcessError::spawn(13), "Failed to spawn python: Permission denied (os error 13)"},
      {&call_spec, ProcessError::wait(10), "Failed to spawn python: No child processes (os error 10)"},
  };
  for (const Case& c : cases) {
    FailingRunner runner(c.error);
    PythonExecutor py = testing::test_executor();
    // The executor keeps a plain pointer, so the runner must outlive its use; here both last until
    // the end of the row.
    py.runner = &runner;
    TestCase tc = make_case("c");
    tc.expect = Json(1);
    CaseResult r = execute_case(py, files, *c.spec, tc, 5);
    EXPECT_EQ(r.status, TestStatus::kError) << c.message;
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->message, c.message);
    EXPECT_EQ(r.failure->details, "");
    // The case does have an expected value, but nothing was run to compare it with, so neither
    // side is reported.
    EXPECT_FALSE(r.actual || r.expected) << c.message;
  }
}

}  // namespace
}  // namespace tf
