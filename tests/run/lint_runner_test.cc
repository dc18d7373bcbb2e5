#include "run/lint_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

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

TEST(RunLint, NeitherAFifoNorAToolThatNeverEndsHoldsTheRun) {
  testing::TempDir dir;
  // "cat" would wait forever for a writer on a FIFO; the file is refused
  // before the tool starts. A tool that sleeps is killed at the deadline.
  // Both count as a tool that failed to run.
  const std::filesystem::path fifo = dir.path() / "alice_hw.py";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path link = dir.path() / "bob_hw.py";
  std::filesystem::create_symlink(dir.write("target.py", "x\n"), link);
  const std::filesystem::path plain = dir.write("carol_hw.py", "x\n");
  struct Row {
    LintConfig config;
    std::filesystem::path file;
  } rows[] = {
      {{"cat {file}", 1, 0.1}, fifo},
      {{"cat {file}", 1, 0.1}, link},
      {{"sleep 60", 1, 0.1}, plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config.command + " on " + row.file.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_lint(row.config, row.file, system_process_runner(), nullptr, 1), 100.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  // The same tool on a regular file runs and counts.
  EXPECT_EQ(run_lint(LintConfig{"cat {file}", 1, 0.1}, plain, system_process_runner(), nullptr, 1), 0.0);
}

}  // namespace
}  // namespace tf
