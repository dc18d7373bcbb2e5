#include "run/student_run.h"

#include <gtest/gtest.h>

#include "json/python_value.h"
#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::function_spec;
using testing::make_case;
using testing::TempDir;

constexpr const char* kStudent =
    "def make():\n    return [1, 2]\n"
    "def spin():\n    while True:\n        pass\n"
    "def echo(*args):\n    return list(args)\n"
    "name = input()\nprint('hi', name)\n";

std::vector<std::optional<std::string>> calls(const TestResult& result) {
  std::vector<std::optional<std::string>> out;
  for (const CaseResult& c : result.cases) out.push_back(c.call);
  return out;
}

/// A specification calling echo with a variable, a setup step's result (made
/// by `setup_function`) and a plain string, then one generated case.
TestSpec echo_spec(const std::string& setup_function) {
  TestSpec spec = function_spec("lab.py", "echo");
  spec.vars["limit"] = 5;
  spec.setup.push_back(SetupStep{"data", setup_function, {}, std::nullopt});
  spec.cases.push_back(make_case("refs", {Json("$limit"), Json("$data"), Json("$5.00")}));
  TestCase generated = make_case("drawn");
  generated.parametrize = Parametrize{1, std::nullopt, {{"b", "choice([7])"}, {"a", "choice([\"x\"])"}}, Oracle{}};
  spec.cases.push_back(generated);
  return spec;
}

// Every case's result says what its call was: the values the host passed;
// or, where the student's process holds the values (a chain) or no call was
// made (setup failed), a setup step's result by its name.
TEST(RunSpec, ResultsCarryTheCallAsPythonWritesIt) {
  TempDir dir;
  const std::vector<StudentFile> files{dir.student_file("alice_lab.py", kStudent)};
  const PythonExecutor executor = testing::test_executor();

  const TestResult passed_values = run_spec(executor, files, echo_spec("make"), 5);
  EXPECT_EQ(calls(passed_values), (std::vector<std::optional<std::string>>{"echo(5, [1, 2], None)", "echo('x', 7)"}));
  EXPECT_EQ(passed_values.cases[0].actual, "[5,[1,2],null]");  // what the call shows is what ran

  const TestResult skipped = run_spec(executor, files, echo_spec("spin"), 1);
  EXPECT_EQ(skipped.cases[0].failure->message, "Skipped: setup step failed");
  EXPECT_EQ(calls(skipped), (std::vector<std::optional<std::string>>{"echo(5, data, '$5.00')", "echo('x', 7)"}));

  TestSpec chain = echo_spec("make");
  chain.cases[0].function = "echo";  // a case naming its function runs in one chain child
  const TestResult chained = run_spec(executor, files, chain, 5);
  EXPECT_EQ(calls(chained), (std::vector<std::optional<std::string>>{"echo(5, data, '$5.00')", "echo('x', 7)"}));
  EXPECT_EQ(chained.cases[0].actual, "[5,[1,2],\"$5.00\"]");
  for (const TestResult* r : {&passed_values, &skipped, &chained}) {
    for (const CaseResult& c : r->cases) EXPECT_EQ(c.stdin_text, std::nullopt);
  }
}

TEST(RunSpec, ProgramResultsCarryTheirStandardInput) {
  TempDir dir;
  const std::vector<StudentFile> files{dir.student_file("alice_lab.py", kStudent)};
  TestSpec spec = function_spec("lab.py", "");
  spec.meta.function.reset();
  TestCase given = make_case("given");
  given.stdin_text = "Ann\n";
  given.expected_stdout = "hi Ann\n";
  TestCase long_input = make_case("long");
  long_input.stdin_text = std::string(5000, 'a') + "\n";
  spec.cases = {given, long_input, make_case("none")};

  const TestResult result = run_spec(testing::test_executor(), files, spec, 5);
  ASSERT_EQ(result.cases.size(), 3u);
  EXPECT_EQ(result.cases[0].status, TestStatus::kPassed);
  EXPECT_EQ(result.cases[0].stdin_text, "Ann\n");
  EXPECT_EQ(result.cases[1].stdin_text, std::string(kMaxShownInputChars, 'a') + "\u2026");
  EXPECT_EQ(result.cases[2].stdin_text, std::nullopt);
  for (const CaseResult& c : result.cases) EXPECT_EQ(c.call, std::nullopt);
}

}  // namespace
}  // namespace tf
