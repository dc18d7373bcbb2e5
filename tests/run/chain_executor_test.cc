/*
 * Checks how all the cases of a specification are judged from one run whose output is a single
 * JSON document. Output that cannot be read, or that reports a failed setup, gives the same error
 * to every case; otherwise the entries of an array are matched to the cases by position. The
 * parsing test feeds fixed texts through a table and one comparing helper, and the ExecuteChain
 * tests run small student files to see the same results come out of real Python.
 */
#include "run/chain_executor.h"

#include <gtest/gtest.h>

#include "json/json_text.h"
#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::make_case;
using testing::TempDir;

// The base for the other builders: it sets the wanted value and no check, so the comparison is
// exact.
TestCase expecting(const std::string& name, Json v) {
  TestCase c = make_case(name);
  c.expect = std::move(v);
  return c;
}
// Leaves `expect` unset; a returned value of whatever kind then fails the case.
TestCase erroring(const std::string& name, const std::string& error) {
  TestCase c = make_case(name);
  c.expect_error = error;
  return c;
}
// Keeps the default tolerance, which the table shows as 0.3 ± 0.000001.
TestCase approx(const std::string& name, Json v) {
  TestCase c = expecting(name, std::move(v));
  c.check = CheckMethod{BuiltinChecker::kApprox};
  return c;
}
/// A case a teacher module's checker `checker` judges (given teacher modules).
TestCase checked_by(TestCase c, const std::string& checker) {
  // Replaces the check and nothing else, so a case built by expecting() or erroring() keeps its
  // own expectation and a row can show which of the two decides.
  CheckSpec named;
  named.function = checker;
  c.check = CheckMethod{named};
  return c;
}

/// What one CaseResult should hold; details default to empty.
struct Want {
  // An optional left as nullopt requires the field to be absent, and a missing message requires
  // that there is no failure at all.
  TestStatus status;
  std::optional<std::string> actual;
  std::optional<std::string> expected;
  std::optional<std::string> message;
  std::string details = "";
};

// One output text with the cases it answers. `cases` and `want` run in step, so the entry at an
// index in one belongs to the same index in the other.
struct ParseRow {
  const char* label;
  std::string output;
  std::vector<TestCase> cases;
  std::vector<Want> want;
  /// Whether the specification names teacher modules (which alone define
  /// in-process checkers).
  bool teacher_modules = true;
};

/// Checks every result; `elapsed_ms`, when given, must be carried by all.
void expect_results(const std::vector<CaseResult>& got, const std::vector<TestCase>& cases,
                    const std::vector<Want>& want, const std::string& label,
                    std::optional<uint64_t> elapsed_ms = std::nullopt) {
  // Guards the indexing below. An ASSERT leaves just this helper, not the calling test, so a table
  // goes on with its next row.
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < want.size(); ++i) {
    // Adds the row and the case index to whatever fails inside the loop body, which is why the
    // checks below carry no message of their own.
    SCOPED_TRACE(label + " / case " + std::to_string(i));
    const CaseResult& r = got[i];
    EXPECT_EQ(r.case_name, cases[i].name);
    EXPECT_EQ(r.status, want[i].status);
    EXPECT_EQ(r.actual, want[i].actual);
    EXPECT_EQ(r.expected, want[i].expected);
    EXPECT_EQ(r.failure ? std::optional<std::string>(r.failure->message) : std::nullopt, want[i].message);
    if (r.failure) {
      // Since `details` defaults to empty, a row that does not mention it demands that a failure
      // has none.
      EXPECT_EQ(r.failure->details, want[i].details);
    }
    if (elapsed_ms) {
      EXPECT_EQ(r.elapsed_ms, elapsed_ms);
    }
  }
}

// The rows go from trouble with the whole output, through counts that do not fit, to the judging
// of single entries. A `checked` entry is a verdict reached inside the run. It is accepted only if
// it is the boolean true, the case names a checker function and the specification has teacher
// modules; in all other rows the value is judged again here.
TEST(ParseChainResults, EveryShapeOfOutput) {
  PythonExecutor py = testing::test_executor();
  const TestStatus passed = TestStatus::kPassed, failed = TestStatus::kFailed, error = TestStatus::kError;
  // The id, type and message of this object become "Setup '__syntax__' failed: SyntaxError: bad
  // line", repeated for each case because none of them could run.
  const std::string setup_failed = R"({"setup_failed": true, "id": "__syntax__", "error_type": "SyntaxError",)"
                                   R"( "error_message": "bad line"})";
  // A number, a null and an array stand where text belongs. They are treated like missing members,
  // so the message falls back to 'unknown', "Error" and an empty text.
  const std::string odd_setup = R"({"setup_failed": true, "id": 5, "error_type": null, "error_message": ["x"]})";
  // With one entry for three cases, the last two get "No result returned for this case", while
  // surplus entries are dropped. An entry that is no object, such as 5 or null, counts as a failed
  // call of type "Unknown". A verdict in the wrong place does not help: a claimed pass with value
  // 3 against an expected 4 still fails, and a case without an expectation is compared with null,
  // so 2 fails and null passes.
  ParseRow rows[] = {
      {"not JSON",
       "hi\n[]",
       {make_case("a"), expecting("b", Json(1))},
       {{error, "hi\n[]", std::nullopt, "Failed to parse chain output: expected value at line 1 column 1", "hi\n[]"},
        {error, "hi\n[]", std::nullopt, "Failed to parse chain output: expected value at line 1 column 1", "hi\n[]"}}},
      {"empty output",
       "",
       {make_case("a")},
       {{error, "", std::nullopt, "Failed to parse chain output: EOF while parsing a value at line 1 column 0", ""}}},
      {"two documents",
       "[] []",
       {make_case("a")},
       {{error, "[] []", std::nullopt, "Failed to parse chain output: trailing characters at line 1 column 4",
         "[] []"}}},
      {"NaN value",
       R"([{"ok": true, "value": NaN}])",
       {make_case("a")},
       {{error, R"([{"ok": true, "value": NaN}])", std::nullopt,
         "Failed to parse chain output: expected value at line 1 column 24", R"([{"ok": true, "value": NaN}])"}}},
      {"setup failure",
       setup_failed,
       {make_case("a"), expecting("b", Json(2))},
       {{error, std::nullopt, std::nullopt, "Setup '__syntax__' failed: SyntaxError: bad line"},
        {error, std::nullopt, std::nullopt, "Setup '__syntax__' failed: SyntaxError: bad line"}}},
      {"setup failure with members that are not text",
       odd_setup,
       {make_case("a")},
       {{error, std::nullopt, std::nullopt, "Setup 'unknown' failed: Error: "}}},
      {"setup failure with members missing",
       R"({"setup_failed": true})",
       {make_case("a")},
       {{error, std::nullopt, std::nullopt, "Setup 'unknown' failed: Error: "}}},
      {"setup_failed false is just an object",
       R"({"setup_failed": false, "id": "x"})",
       {make_case("a")},
       {{error, R"({"setup_failed": false, "id": "x"})", std::nullopt, "Chain output is not an array",
         R"({"setup_failed": false, "id": "x"})"}}},
      {"setup_failed as text is just an object",
       R"({"setup_failed": "true"})",
       {make_case("a")},
       {{error, R"({"setup_failed": "true"})", std::nullopt, "Chain output is not an array",
         R"({"setup_failed": "true"})"}}},
      {"a number", "7", {make_case("a")}, {{error, "7", std::nullopt, "Chain output is not an array", "7"}}},
      {"no cases, empty array", "[]", {}, {}},
      {"fewer results than cases",
       R"([{"ok": true, "value": 1}])",
       {expecting("a", Json(1)), expecting("b", Json(2)), make_case("c")},
       {{passed, "1", "1", std::nullopt},
        {error, std::nullopt, std::nullopt, "No result returned for this case"},
        {error, std::nullopt, std::nullopt, "No result returned for this case"}}},
      {"more results than cases",
       R"([{"ok": true, "value": 1}, {"ok": false}])",
       {expecting("a", Json(1))},
       {{passed, "1", "1", std::nullopt}}},
      {"matched by position, names ignored",
       R"([{"ok": true, "name": "second", "value": 2}, {"ok": true, "name": "first", "value": 1}])",
       {expecting("first", Json(1)), expecting("second", Json(2))},
       {{failed, "2", "1", "expected 1, got 2"}, {failed, "1", "2", "expected 2, got 1"}}},
      {"checked entries",
       R"([{"ok": true, "checked": true, "value": [1, 2], "message": "fine"},)"
       R"( {"ok": false, "checked": true, "value": 3, "message": "too big"},)"
       R"( {"ok": false, "checked": true, "value": 3, "message": 5},)"
       R"( {"ok": false, "checked": true, "message": "no value"},)"
       R"( {"ok": "yes", "checked": true, "value": 1},)"
       R"( {"ok": true, "checked": true, "value": 4}])",
       {checked_by(expecting("a", Json::array({1, 2})), "c"), checked_by(make_case("b"), "c"),
        checked_by(make_case("c"), "c"), checked_by(expecting("d", Json("x")), "c"), checked_by(make_case("e"), "c"),
        checked_by(erroring("f", "ValueError"), "c")},
       // A checker's verdict stands even against expect_error.
       {{passed, "[1,2]", "[1,2]", std::nullopt},
        {failed, "3", std::nullopt, "too big"},
        {failed, "3", std::nullopt, ""},
        {failed, std::nullopt, "\"x\"", "no value"},
        {failed, "1", std::nullopt, ""},
        {passed, "4", std::nullopt, std::nullopt}}},
      {"checked must be the boolean true",
       R"([{"ok": true, "checked": "yes", "value": 3, "message": "ignored"}])",
       {checked_by(expecting("a", Json(4)), "c")},
       {{failed, "3", "4", "expected 4, got 3"}}},
      // What a student's code writes on the answer channel: a verdict for a
      // case no teacher checker judges is ignored, the value judged here.
      {"a verdict where no in-process checker judges",
       R"([{"ok": true, "checked": true, "value": 3}, {"ok": true, "checked": true, "value": 0.5},)"
       R"( {"ok": true, "checked": true, "value": 1}, {"ok": true, "checked": true, "value": 2}])",
       {expecting("exact", Json(4)), approx("built-in", Json(0.3)), erroring("error expected", "ValueError"),
        make_case("no expect")},
       {{failed, "3", "4", "expected 4, got 3"},
        {failed, "0.5", "0.3", "expected 0.3 \u00B1 0.000001, got 0.5 (diff: 0.2)"},
        {failed, "1", "ValueError error", "Expected ValueError error but function returned 1"},
        {failed, "2", std::nullopt, "expected null, got 2"}}},
      {"a checker named without teacher modules is the host's to judge",
       R"([{"ok": true, "checked": true, "value": 3, "message": "forged"}])",
       {checked_by(expecting("a", Json(4)), "c")},
       {{failed, "3", "4", "expected 4, got 3"}},
       /*teacher_modules=*/false},
      {"returned values go through the case's checker",
       R"([{"ok": true, "value": 0.30000000000000004}, {"ok": true, "value": 3.0}, {"ok": true},)"
       R"( {"ok": true, "value": null}, {"ok": true, "value": {"b": 1, "a": [true]}}])",
       {approx("approx", Json(0.3)), expecting("kind", Json(3)), make_case("no value"), make_case("null"),
        expecting("object", Json::object({{"a", Json::array({true})}, {"b", 1}}))},
       {{passed, "0.30000000000000004", "0.3", std::nullopt},
        {failed, "3.0", "3", "expected 3, got 3.0"},
        {passed, "null", std::nullopt, std::nullopt},
        {passed, "null", std::nullopt, std::nullopt},
        {passed, R"({"a":[true],"b":1})", R"({"a":[true],"b":1})", std::nullopt}}},
      {"returned but an error was expected",
       R"([{"ok": true, "value": [1, "x"]}, {"ok": true}])",
       {erroring("a", "ValueError"), erroring("b", "KeyError")},
       {{failed, R"([1,"x"])", "ValueError error", R"(Expected ValueError error but function returned [1,"x"])"},
        {failed, "null", "KeyError error", "Expected KeyError error but function returned null"}}},
      {"failed calls",
       R"([{"ok": false, "name": "a", "error_type": "AttributeError", "error_message": "Function 'g' not found"},)"
       R"( {"ok": false, "error_type": "ValueError", "error_message": "bad"},)"
       R"( {"ok": false, "error_type": "ValueError", "error_message": "bad"},)"
       R"( {"error_type": "KeyError", "error_message": "'k'"},)"
       R"( {"ok": "true", "value": 1}, 5, null])",
       {make_case("a"), erroring("b", "ValueError"), expecting("c", Json(1)), erroring("d", "ValueError"),
        make_case("e"), make_case("f"), make_case("g")},
       {{failed, "AttributeError: Function 'g' not found", std::nullopt, "AttributeError: Function 'g' not found"},
        {passed, "ValueError: bad", "ValueError (expected)", std::nullopt},
        {failed, "ValueError: bad", "1", "ValueError: bad"},
        {failed, "KeyError: 'k'", "ValueError error", "KeyError: 'k'"},
        {failed, "Unknown: ", std::nullopt, "Unknown: "},
        {failed, "Unknown: ", std::nullopt, "Unknown: "},
        {failed, "Unknown: ", std::nullopt, "Unknown: "}}},
  };
  // Naming an import is enough to mark the specification as having teacher modules; the test
  // creates no such file.
  TestSpec with_modules;
  with_modules.meta.imports = {"teacher.py"};
  for (const ParseRow& row : rows) {
    // The two branches yield a temporary, and binding it to the const reference keeps it alive
    // until the end of the loop body.
    const TestSpec& spec = row.teacher_modules ? with_modules : TestSpec{};
    // The whole chain has one elapsed time, so the 42 passed in must turn up in each result.
    expect_results(parse_chain_results(py, row.output, spec, row.cases, 42), row.cases, row.want, row.label, 42);
  }
}

// Covers the two ends of starting a run: a submission without a fitting file, and variables far
// larger than a command line can carry.
TEST(ExecuteChain, FailuresBeforeAnyOutput) {
  PythonExecutor py = testing::test_executor();
  TempDir dir;
  std::vector<StudentFile> files = {dir.student_file("alice_hw1.py", "def f(x):\n    return x\n")};
  std::vector<TestCase> cases = {expecting("a", Json(1)), make_case("b")};

  // No file: nothing is started, and the time is 0.
  TestSpec elsewhere = testing::function_spec("hw2.py", "g");
  // Both cases share this expectation: a missing file is no fault of a single case, so it is
  // reported for each, and even the expected value 1 of the first is not shown.
  Want no_file{TestStatus::kError, std::nullopt, std::nullopt, "No file matching 'hw2.py' found in submission"};
  expect_results(execute_chain(py, files, elsewhere, cases, 10), cases, {no_file, no_file}, "no file", 0);

  // A payload past the system's limit for one argument travels on its own
  // channel (it used to fail to start with "Argument list too long"): the
  // student module sees the variable.
  TestSpec huge = testing::function_spec("hw1.py", "size");
  huge.vars["blob"] = Json(std::string(4 << 20, 'x'));
  std::vector<StudentFile> sized = {dir.student_file("bob_hw1.py", "def size():\n    return len(blob)\n")};
  // The function returns the length it sees, so the value matches 4 << 20, or 4194304, only if the
  // text arrives complete.
  std::vector<TestCase> one = {expecting("a", Json(4 << 20))};
  std::vector<CaseResult> results = execute_chain(py, sized, huge, one, 10);
  // Stops the test here if the count is wrong, since the next line reads the first result.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, TestStatus::kPassed) << (results[0].failure ? results[0].failure->message : "");
}


// Runs two failing cases in one chain, then a file that cannot be compiled, and looks at the
// separate error fields of the results.
TEST(ExecuteChain, ErrorsAreFieldsWithTheStudentsFramesOnly) {
  PythonExecutor py = testing::test_executor();
  TempDir dir;
  std::vector<StudentFile> files = {
      dir.student_file("alice_hw1.py",
                       "import json\nimport sys\n"
                       "def parse(text):\n    print('parsing')\n    return inner(text)\n"
                       "def inner(text):\n    return json.loads(text)\n"
                       "def leave():\n    sys.exit(2)\n"),
      dir.student_file("bob_hw2.py", "def parse(text:\n    return text\n")};
  // An opening brace alone is incomplete JSON, so the error arises inside the json module, two
  // student frames below the call.
  TestCase raises = make_case("raises", {Json("{")});
  TestCase leaves = make_case("leaves");
  // A case can name its own function, which takes the place of the specification's `parse`.
  leaves.function = "leave";
  TestSpec spec = testing::function_spec("hw1.py", "parse");
  spec.meta.exact_names = true;
  std::vector<CaseResult> results = execute_chain(py, files, spec, {raises, leaves}, 10);
  // Both results arrive although the first case raised and the second called sys.exit(2), so
  // neither ending cuts the chain short.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, TestStatus::kFailed);
  EXPECT_EQ(results[0].exception_type, "JSONDecodeError");
  ASSERT_TRUE(results[0].traceback);
  EXPECT_TRUE(results[0].traceback->starts_with(
      "Traceback (most recent call last):\n  File \"alice_hw1.py\", line 5, in parse\n    return inner(text)\n"))
      << *results[0].traceback;
  // The json module's own frames lay below the student's and are left out as well.
  EXPECT_EQ(results[0].traceback->find("json/"), std::string::npos);
  // Printed text is kept with its case, even though that case raised afterwards.
  EXPECT_EQ(results[0].student_output, "parsing\n");
  EXPECT_FALSE(results[0].load_failed);
  EXPECT_EQ(results[1].failure->message, "The code called exit() (SystemExit: 2) instead of returning a value");
  EXPECT_EQ(results[1].exception_type, "SystemExit");

  // A file that does not compile fails every case as one load failure.
  TestSpec broken = testing::function_spec("hw2.py", "parse");
  results = execute_chain(py, files, broken, {raises, leaves}, 10);
  for (const CaseResult& r : results) {
    // In a chain this is kError, because no case got its turn; a case run on its own reports the
    // same syntax error as kFailed.
    EXPECT_EQ(r.status, TestStatus::kError);
    EXPECT_TRUE(r.load_failed);
    EXPECT_EQ(r.exception_type, "SyntaxError");
    EXPECT_TRUE(r.failure->message.starts_with("Setup '__syntax__' failed: SyntaxError:   File \"bob_hw2.py\", line 1"))
        << r.failure->message;
    // Python puts the file into its syntax message, so the folder must have been removed from that
    // text too.
    EXPECT_EQ(r.failure->message.find(dir.path().string()), std::string::npos);
  }
}

}  // namespace
}  // namespace tf
