#include "run/grading_run.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run/run_test_support.h"
#include "stderr_capture.h"

namespace tf {
namespace {

// A small class graded by an ordinary user (nobody) with the namespace
// sandbox: unprivileged user namespaces are all it needs. The grading runs
// in a forked child of this test that gives up root first; the system's own
// interpreter runs the students (the build's may live in root's home).
TEST(JailAsOrdinaryUser, GradesASmallClass) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user";
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) GTEST_SKIP() << "no system interpreter at " << python;
  if (!probe_jail(python).config) GTEST_SKIP() << "no namespace sandbox on this host";
  char tmpl[] = "/tmp/tf_jail_user_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path root = tmpl;
  chmod(root.c_str(), 0755);
  std::filesystem::create_directories(root / "subs");
  std::filesystem::create_directories(root / "tests");
  std::ofstream(root / "subs" / "alice_hw.py") << "def add(a, b):\n    return a + b\n";
  std::ofstream(root / "subs" / "bob_hw.py") << "def add(a, b):\n    return a - b\n";
  std::ofstream(root / "tests" / "add.toml")
      << "[meta]\nname = \"add\"\nfile = \"hw.py\"\nlanguage = \"python\"\nfunction = \"add\"\n\n"
         "[[cases]]\nname = \"one\"\nargs = [1, 2]\nexpect = 3\n";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
      _exit(3);
    }
    // Giving up root made this process undumpable; the jail must leave it so.
    const int dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    GradingOptions options;
    options.submissions = {(root / "subs").string()};
    options.tests = (root / "tests").string();
    options.python = python;
    options.sandbox = SandboxMode::kNamespaces;
    auto run = run_grading(options);
    if (!run) _exit(4);
    const auto status = [&](const char* id) { return run->reports.at(id).test_results.at(0).cases.at(0).status; };
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != dumpable) _exit(6);
    _exit(status("alice") == TestStatus::kPassed && status("bob") == TestStatus::kFailed ? 0 : 5);
  }
  int st = 0;
  ASSERT_EQ(waitpid(child, &st, 0), child);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "3: cannot become nobody, 4: run refused, 5: wrong verdicts, 6: made dumpable";
}

// A setup script that fails skips the cases of every student and says why
// in each skipped case; the run's warnings say it once, however many
// students it failed for, and nothing is printed.
TEST(GradingRun, AFailedSetupScriptReachesEachReportAndTheRunsWarningsOnce) {
  const testing::TempDir dir;
  for (const char* student : {"subs/alice_hw.py", "subs/bob_hw.py"}) dir.write(student, "def echo(x):\n    return x\n");
  const std::filesystem::path script =
      dir.write("tests/setup/fails.py", "import sys\nsys.stderr.write('no data today\\n')\nsys.exit(3)\n");
  dir.write("tests/echo.toml",
            "[meta]\nname = \"echo\"\nfile = \"hw.py\"\nlanguage = \"python\"\nfunction = \"echo\"\n\n"
            "[[setup]]\nid = \"data\"\nfile = \"setup/fails.py\"\n\n"
            "[[cases]]\nname = \"one\"\nargs = [\"$data\"]\nexpect = 1\n");
  GradingOptions options;
  options.submissions = {(dir.path() / "subs").string()};
  options.tests = (dir.path() / "tests").string();
  options.python = TF_TEST_PYTHON;
  options.sandbox = SandboxMode::kNone;

  ::tf::testing::StderrCapture capture;
  auto run = run_grading(options);
  EXPECT_EQ(capture.text(), "");
  ASSERT_TRUE(run) << run.error();
  const std::string why = "Setup script '" + script.string() + "' failed: no data today";
  EXPECT_EQ(run->warnings, std::vector<std::string>{why});
  ASSERT_EQ(run->reports.size(), 2u);
  for (const auto& [id, report] : run->reports) {
    const CaseResult& skipped = report.test_results.at(0).cases.at(0);
    ASSERT_TRUE(skipped.failure) << id;
    EXPECT_EQ(skipped.failure->message, "Skipped: setup step failed") << id;
    EXPECT_EQ(skipped.failure->details, why) << id;
  }
}

}  // namespace
}  // namespace tf
