#include "run/lint_runner.h"

#include <gtest/gtest.h>

#include "run/run_test_support.h"

namespace tf {
namespace {

TEST(CountWarnings, JsonArrayOrNonBlankLines) {
  struct Case {
    const char* output;
    uint64_t warnings;
  } cases[] = {
      {"", 0},
      {"a\nb\nc\n", 3},
      {"a\n\n   \nb", 2},          // blank lines don't count; a last line without \n does
      {"a\r\nb\r\n", 2},
      {" [ {\"x\": 1}, 2, \"s\", [] ] \n", 4},
      {"[]", 0},
      {"{\"errors\": 5}", 1},      // an object is one non-blank line
      {"All good!\n", 1},
      {"[1, 2\n3]", 2},            // not JSON: counted as lines
  };
  for (const Case& c : cases) EXPECT_EQ(count_warnings(c.output), c.warnings) << c.output;
}

TEST(LintScore, LinearAndClamped) {
  EXPECT_EQ(lint_score(3, 10), 70.0);
  EXPECT_EQ(lint_score(15, 10), 0.0);
  EXPECT_EQ(lint_score(0, 10), 100.0);
  EXPECT_EQ(lint_score(0, 0), 100.0);
  EXPECT_EQ(lint_score(1, 0), 0.0);
  EXPECT_EQ(lint_score(1, 3), (1.0 - 1.0 / 3.0) * 100.0);
}

TEST(RunLint, RunsTheToolOnTheFile) {
  testing::TempDir dir;
  std::filesystem::path file = dir.write("my file.py", "x = 1  # TODO\n# TODO again\nprint(x)\n");
  LintConfig config{"grep TODO {file}", 10, 0.1};
  EXPECT_EQ(run_lint(config, file, system_process_runner(), nullptr, 10), 80.0);
  // The placeholder inside a word keeps the path with its space in one argument.
  // One output line per argument the tool receives.
  std::filesystem::path echo = dir.write("echo_args.py", "import sys\nfor a in sys.argv[1:]: print(a)\n");
  LintConfig in_word{std::string(TF_TEST_PYTHON) + " " + echo.string() + " --path={file}", 2, 0.1};
  EXPECT_EQ(run_lint(in_word, file, system_process_runner(), nullptr, 10), 50.0);
  LintConfig missing{"no-such-lint-tool-anywhere {file}", 0, 0.1};
  EXPECT_EQ(run_lint(missing, file, system_process_runner(), nullptr, 10), 100.0);
  LintConfig blank{" \t ", 0, 0.1};
  EXPECT_EQ(run_lint(blank, file, system_process_runner(), nullptr, 10), 100.0);
}

}  // namespace
}  // namespace tf
