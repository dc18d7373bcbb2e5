#include "run/lint_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "sandbox/jail.h"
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

TEST(LintWarnings, ReadAsFileLineAndMessage) {
  const std::string path = "/grading/alice/hw1 final.py";
  struct Case {
    std::string output;
    std::vector<std::string> shown;
  } cases[] = {
      // flake8, pylint and ruff name the file, a line and a column.
      {path + ":3:1: E302 expected 2 blank lines\n" + path + ":10: W0612 unused variable\n",
       {"hw1 final.py:3: E302 expected 2 blank lines", "hw1 final.py:10: W0612 unused variable"}},
      // grep -n on one file: the line number alone; blank lines skipped.
      {"2:x = 1  # TODO\n\n  \n5:# TODO: later\r\n12:34: TODO\n",
       {"hw1 final.py:2: x = 1  # TODO", "hw1 final.py:5: # TODO: later", "hw1 final.py:12: 34: TODO"}},
      // Another file the tool looked at keeps its own name, never its folder.
      {"/usr/lib/python3/helper.py:7:2: C0114 docstring\n", {"helper.py:7: C0114 docstring"}},
      // Any other line is a message about the file, its path written as the name.
      {"Module checked: " + path + "\nrated 5/10", {"hw1 final.py: Module checked: hw1 final.py", "hw1 final.py: rated 5/10"}},
      // A JSON array: pylint's objects, ruff's location, and anything else as JSON.
      {"[{\"path\": \"" + path + "\", \"line\": 4, \"message\": \"Missing docstring\", \"symbol\": \"C0116\"},"
       " {\"filename\": \"other.py\", \"location\": {\"row\": 9}, \"message\": \"unused\", \"code\": \"F401\"},"
       " 7, {\"x\": 1}]",
       {"hw1 final.py:4: Missing docstring (C0116)", "other.py:9: unused (F401)", "hw1 final.py: 7",
        "hw1 final.py: {\"x\":1}"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    for (const LintWarning& w : lint_warnings(c.output, path, 10)) shown.push_back(w.text());
    EXPECT_EQ(shown, c.shown) << c.output;
    EXPECT_EQ(shown.size(), count_warnings(c.output)) << c.output;
  }
  // The list is bounded, and so is each message.
  std::string many;
  for (int i = 1; i <= 30; ++i) many += std::to_string(i) + ":" + std::string(1000, 'x') + "\n";
  const std::vector<LintWarning> kept = lint_warnings(many, path, 25);
  ASSERT_EQ(kept.size(), 25u);
  EXPECT_EQ(kept.back().line, 25u);
  EXPECT_LE(kept.back().message.size(), kMaxLintMessageChars * 3);
}

/// The score, or the error's problem and message.
std::string outcome(const Expected<double, LintError>& r) {
  if (r) return std::to_string(*r);
  return "error " + std::to_string(static_cast<int>(r.error().problem)) + ": " + r.error().message;
}

std::string failed(LintProblem problem, const std::string& message) {
  return "error " + std::to_string(static_cast<int>(problem)) + ": " + message;
}

TEST(RunLint, RunsTheToolOnTheFile) {
  testing::TempDir dir;
  const PythonExecutor py = testing::test_executor();
  std::filesystem::path file = dir.write("my file.py", "x = 1  # TODO\n# TODO again\nprint(x)\n");
  LintConfig config{"grep TODO {file}", 10, 0.1};
  EXPECT_EQ(outcome(run_lint(config, file, py, 10)), std::to_string(80.0));
  // The placeholder inside a word keeps the path with its space in one argument.
  // One output line per argument the tool receives.
  std::filesystem::path echo = dir.write("echo_args.py", "import sys\nfor a in sys.argv[1:]: print(a)\n");
  LintConfig in_word{std::string(TF_TEST_PYTHON) + " " + echo.string() + " --path={file}", 2, 0.1};
  EXPECT_EQ(outcome(run_lint(in_word, file, py, 10)), std::to_string(50.0));
  LintConfig blank{" \t ", 0, 0.1};
  EXPECT_EQ(outcome(run_lint(blank, file, py, 10)), std::to_string(100.0));
}

TEST(RunLint, AProgramThatCannotRunIsAnError) {
  testing::TempDir dir;
  const PythonExecutor py = testing::test_executor();
  const std::filesystem::path file = dir.write("hw.py", "x = 1\n");
  const std::filesystem::path not_a_program = dir.write("garbage", "\x01\x02 not a program\n");
  std::filesystem::permissions(not_a_program, std::filesystem::perms::owner_all);
  const std::filesystem::path not_executable = dir.write("plain.sh", "echo hi\n");
  struct Row {
    std::string command;
    std::string want;
  } rows[] = {
      {"no-such-lint-tool-anywhere {file}",
       failed(LintProblem::kProgramNotFound, "lint program `no-such-lint-tool-anywhere` not found on PATH")},
      {not_executable.string() + " {file}",
       failed(LintProblem::kProgramNotFound,
              "lint program `" + not_executable.string() + "` is not an executable file")},
      {not_a_program.string(), failed(LintProblem::kCannotStart, "")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    auto found = find_lint_program(LintConfig{row.command, 1, 0.1});
    std::string got = outcome(run_lint(LintConfig{row.command, 1, 0.1}, file, py, 10));
    if (row.want.ends_with(": ")) {
      // The system's words follow: only their start is fixed.
      EXPECT_TRUE(found);
      EXPECT_TRUE(got.starts_with(failed(LintProblem::kCannotStart, "cannot start lint command `"))) << got;
    } else {
      EXPECT_FALSE(found);
      EXPECT_EQ(got, row.want);
    }
  }
}

TEST(RunLint, NeitherAFifoNorAToolThatNeverEndsHoldsTheRun) {
  testing::TempDir dir;
  const PythonExecutor py = testing::test_executor();
  // "cat" would wait forever for a writer on a FIFO; the file is refused
  // before the tool starts. A tool that sleeps is killed at the deadline.
  const std::filesystem::path fifo = dir.path() / "alice_hw.py";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path link = dir.path() / "bob_hw.py";
  std::filesystem::create_symlink(dir.write("target.py", "x\n"), link);
  const std::filesystem::path plain = dir.write("carol_hw.py", "x\n");
  struct Row {
    LintConfig config;
    std::filesystem::path file;
    std::string want;
  } rows[] = {
      {{"cat {file}", 1, 0.1}, fifo,
       failed(LintProblem::kNotRegularFile, "the lint tool was not run: " + fifo.string() + " is not a regular file")},
      {{"cat {file}", 1, 0.1}, link,
       failed(LintProblem::kNotRegularFile, "the lint tool was not run: " + link.string() + " is not a regular file")},
      {{"sleep 60", 1, 0.1}, plain, failed(LintProblem::kTimedOut, "lint command `sleep` did not finish within 1s")},
      {{std::string(TF_TEST_PYTHON) + " -c print('x'*(1<<24))", 1, 0.1}, plain,
       failed(LintProblem::kOutputLimit, "lint command `" + std::string(TF_TEST_PYTHON) +
                                             "`: Output limit exceeded (8 MiB)")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config.command + " on " + row.file.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(run_lint(row.config, row.file, py, 1)), row.want);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  // The same tool on a regular file runs and counts.
  EXPECT_EQ(outcome(run_lint(LintConfig{"cat {file}", 1, 0.1}, plain, py, 1)), std::to_string(0.0));
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The tool runs in the student's jail: it reads the student's file, and
// nothing else of the host's; it writes nowhere the host can see.
TEST(RunLint, TheToolSeesTheStudentsFileAndItselfOnly) {
  JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
  if (!support.config) GTEST_SKIP() << "no namespaces on this host: " << support.missing;
  PythonExecutor jailed = testing::test_executor();
  jailed.jail = std::make_shared<const JailConfig>(std::move(*support.config));

  testing::TempDir dir;
  const std::filesystem::path file = dir.write("alice_hw.py", "a = 1\nb = 2\n");
  const std::filesystem::path secret = dir.write("secret.txt", "the answers\n");
  const std::filesystem::path planted = dir.path() / "planted.txt";
  // One line per line of the student's file, one per host file it could
  // read; it also tries to plant a file beside the student's.
  const std::filesystem::path tool = dir.write(
      "lint_tool", "#!" + std::string(TF_TEST_PYTHON) + " -I\n"
                   "import sys\n"
                   "print(open(sys.argv[1]).read(), end='')\n"
                   "for host_file in (" + quoted(secret) + ", '/etc/passwd'):\n"
                   "    try:\n"
                   "        open(host_file).read()\n"
                   "        print('read', host_file)\n"
                   "    except OSError:\n"
                   "        pass\n"
                   "try:\n"
                   "    open(" + quoted(planted) + ", 'w').write('x')\n"
                   "except OSError:\n"
                   "    pass\n");
  // Readable and executable by the unprivileged id the jail runs as.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  const LintConfig config{tool.string() + " {file}", 10, 0.1};

  // Unjailed, every escape works: the jail is what stops them.
  EXPECT_EQ(outcome(run_lint(config, file, testing::test_executor(), 30)), std::to_string(60.0));
  ASSERT_TRUE(std::filesystem::exists(planted));
  std::filesystem::remove(planted);

  EXPECT_EQ(outcome(run_lint(config, file, jailed, 30)), std::to_string(80.0));
  EXPECT_FALSE(std::filesystem::exists(planted));
}

// A jailed tool whose control group cannot be made is not started: the
// run reports why instead of running the tool without its bounds.
TEST(RunLint, AJailedToolWithoutItsControlGroupIsNotStarted) {
  JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
  if (!support.config) GTEST_SKIP() << "no namespaces on this host: " << support.missing;
  JailConfig config = std::move(*support.config);
  // Control groups the host claims but where none can be made.
  config.cgroups = CgroupRoot{CgroupRoot::Version::kV2, {"/nonexistent-cgroup-root"}, nullptr};
  PythonExecutor jailed = testing::test_executor();
  jailed.jail = std::make_shared<const JailConfig>(std::move(config));
  testing::TempDir dir;
  const std::filesystem::path file = dir.write("hw.py", "x = 1\n");
  const std::filesystem::path ran = dir.path() / "ran";
  const LintConfig lint{"touch " + ran.string() + " {file}", 10, 0.1};
  EXPECT_EQ(outcome(run_lint(lint, file, jailed, 30)),
            failed(LintProblem::kCannotStart, "cannot start lint command `touch`: cannot create the control group: "
                                              "No such file or directory (os error 2)"));
  EXPECT_FALSE(std::filesystem::exists(ran));
}

}  // namespace
}  // namespace tf
