/*
 * Runs spawn_child and the handle it returns against real programs, to pin how a child ends and
 * what it takes over from its host. Tests of the handle call spawn_child directly, while tests of
 * what the child sees mostly go through run_to_end and compare what the child printed. Several
 * tests change state of the whole process, such as descriptor 0, an environment variable or a
 * signal disposition, and put it back before they end, because later children would start from it.
 */
#include "process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "process/child_test_support.h"
#include "process/process_runner.h"

namespace tf {
namespace {

using testing::is_reaped;
using testing::python_script;

// Teardown runs after the test body has returned, so handles held in its locals are already
// destroyed and must have reaped their children by then.
class ChildProcessTest : public testing::NoChildLeft {};

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. A run
// that does not finish is recorded as a failure and its partial output is still handed back.
ChildOutput run_to_end(const Command& cmd) {
  ChildRunOutcome r = system_process_runner().run(cmd, Deadline::after_seconds(60), nullptr);
  EXPECT_EQ(r.status, RunStatus::kFinished) << r.error.message << " " << r.output.stderr_bytes;
  return r.output;
}

TEST_F(ChildProcessTest, WaitReportsExitCodesAndSignals) {
  struct Case {
    const char* script;
    ExitStatus expected;
  } cases[] = {
      {"pass", ExitStatus::exited(0)},
      {"import sys; sys.exit(3)", ExitStatus::exited(3)},
      {"import os; os.kill(os.getpid(), 9)", ExitStatus::signaled(SIGKILL)},
  };
  for (const auto& c : cases) {
    auto child = spawn_child(python_script(c.script));
    ASSERT_TRUE(child.ok()) << child.error().message;
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->text(), c.expected.text()) << c.script;
  }
}

// Failure to execute comes back from spawn_child itself, not as a child with an odd exit code. The
// fixture's teardown checks the other half, that nothing is left to reap.
TEST_F(ChildProcessTest, SpawnFailuresAreErrorsAndLeaveNoChild) {
  struct Case {
    std::string program;
    std::string message;
  } cases[] = {
      {"/no/such/interpreter", "No such file or directory (os error 2)"},
      {"no-such-program-on-any-path", "No such file or directory (os error 2)"},
      {"/tmp", "Permission denied (os error 13)"},  // a directory cannot be executed
  };
  for (const auto& c : cases) {
    auto child = spawn_child(Command(c.program));
    ASSERT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error().code, ProcessErrorCode::kSpawn);
    EXPECT_EQ(child.error().message, c.message) << c.program;
  }
}

TEST_F(ChildProcessTest, DestroyingAnUnreapedChildKillsAndReapsIt) {
  // Kept outside the block because the handle is gone when the check runs.
  pid_t pid;
  {
    auto child = spawn_child(python_script("import time; time.sleep(60)"));
    ASSERT_TRUE(child.ok());
    pid = child->pid();
  }
  EXPECT_TRUE(is_reaped(pid));
}

TEST_F(ChildProcessTest, TryWaitLeavesARunningChildAndKillAndReapEndsIt) {
  auto sleeper = spawn_child(python_script("import time; time.sleep(60)"));
  ASSERT_TRUE(sleeper.ok());
  auto early = sleeper->try_wait();
  ASSERT_TRUE(early.ok());
  // Two layers: the outer result tells whether the query worked, the inner optional stays empty
  // while the child runs.
  EXPECT_FALSE(early->has_value());
  EXPECT_FALSE(sleeper->reaped());
  auto killed = sleeper->kill_and_reap();
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->text(), "signal: 9 (SIGKILL)");
  EXPECT_TRUE(sleeper->reaped());
}

// Replaces this process's standard input with a pipe that holds data and
// stays open, as a teacher's terminal or a pipeline would.
class HostInputScope {
 public:
  HostInputScope() {
    // Must come before the dup2 below, which closes the original descriptor 0.
    saved_ = dup(0);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], "HOST INPUT\n", 11), 11);
    dup2(fds[0], 0);
    close(fds[0]);
    // While this end stays open the pipe never reports end of file, so a child that got the host's
    // input would not read an empty string.
    writer_ = fds[1];
  }
  ~HostInputScope() {
    dup2(saved_, 0);
    close(saved_);
    close(writer_);
  }

 private:
  int saved_;
  int writer_;
};

// The child prints '' only if its input ends at once without data. host_input has to outlive the
// run, so it is declared first.
TEST_F(ChildProcessTest, ChildWithoutInputTextReadsEndOfFileNotTheHostsInput) {
  HostInputScope host_input;
  ChildOutput out = run_to_end(python_script("import sys; print(repr(sys.stdin.read()))"));
  EXPECT_EQ(out.stdout_bytes, "''\n");
}

TEST_F(ChildProcessTest, EnvironmentIsInheritedExtendedOrCleared) {
  ASSERT_EQ(setenv("TF_CHILD_TEST_MARK", "host", 1), 0);
  const std::string show = "import os; print(os.environ.get('TF_CHILD_TEST_MARK'), os.environ.get('EXTRA'))";

  EXPECT_EQ(run_to_end(python_script(show)).stdout_bytes, "host None\n");

  Command extended = python_script(show);
  extended.env("EXTRA", "1");
  EXPECT_EQ(run_to_end(extended).stdout_bytes, "host 1\n");

  Command cleared = python_script(show);
  // The clear comes first, so EXTRA is added to an empty environment and survives: "None 2".
  cleared.env_clear().env("EXTRA", "2");
  EXPECT_EQ(run_to_end(cleared).stdout_bytes, "None 2\n");
  unsetenv("TF_CHILD_TEST_MARK");
}

TEST_F(ChildProcessTest, ChildInheritsNoDescriptorButItsOwn) {
  // Another child running at the same time has pipes open in this process,
  // and the host holds a descriptor open without close-on-exec (as a
  // teacher's script may) on descriptor 3, which a child without private
  // channels does not use, and on 77.
  auto other = spawn_child(python_script("import time; time.sleep(60)"));
  ASSERT_TRUE(other.ok());
  const int file = open("/dev/null", O_WRONLY);
  ASSERT_GE(file, 0);
  // Descriptor 3 may already be in use, for instance by the other child's pipes, so it is parked
  // at 100 or above. The result is -1 when 3 was not open.
  const int saved3 = fcntl(3, F_DUPFD_CLOEXEC, 100);
  ASSERT_EQ(dup2(file, 3), 3);
  ASSERT_EQ(dup2(file, 77), 77);
  // Lists open descriptors from 3 up, past the three standard streams. With none open the join is
  // empty and only the newline is printed.
  const std::string list =
      "import os\n"
      "print(' '.join(str(fd) for fd in range(3, 1024) if os.path.exists(f'/proc/self/fd/{fd}')))";
  ChildOutput plain = run_to_end(python_script(list));
  Command with_channels = python_script(list);
  with_channels.channel_payload("{}");
  ChildOutput channels = run_to_end(with_channels);
  // Descriptors are put back before the expectations and before other is destroyed, so that its
  // handle finds its own descriptors again.
  close(77);
  if (saved3 >= 0) {
    dup2(saved3, 3);
    close(saved3);
  } else {
    close(3);
  }
  close(file);
  EXPECT_EQ(plain.stdout_bytes, "\n");
  EXPECT_EQ(channels.stdout_bytes, "3 4\n");
}

// One line of /proc/<child>/status as a hexadecimal signal set.
unsigned long long child_signal_set(const Command& cmd, const std::string& field) {
  std::string text = run_to_end(cmd).stdout_bytes;
  const auto at = text.find(field + ":");
  EXPECT_NE(at, std::string::npos) << text;
  // stoull skips the tab after the colon and stops at the line's end, so the rest of the status
  // text does no harm.
  return std::stoull(text.substr(at + field.size() + 1), nullptr, 16);
}

TEST_F(ChildProcessTest, ChildStartsWithDefaultSignalStateOfAFreshProgram) {
  // A Python host ignores SIGPIPE and SIGXFSZ and its worker threads may block
  // signals; none of that reaches the child. Other ignored signals stay
  // ignored, as exec keeps them.
  struct sigaction ign = {}, old_pipe, old_hup;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old_pipe);
  sigaction(SIGHUP, &ign, &old_hup);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

  // cat reports the state it was started with; a Python child would not do, since the interpreter
  // itself ignores SIGPIPE at startup.
  Command status_cmd("/bin/cat");
  status_cmd.arg("/proc/self/status");
  const auto ignored = child_signal_set(status_cmd, "SigIgn");
  const auto blocked = child_signal_set(status_cmd, "SigBlk");

  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);

  // Signal n is bit n - 1 of the set: SIGHUP (1) gives 0x1, SIGPIPE (13) gives 0x1000.
  auto bit = [](int sig) { return 1ULL << (sig - 1); };
  EXPECT_EQ(ignored & bit(SIGPIPE), 0u);
  EXPECT_NE(ignored & bit(SIGHUP), 0u);
  EXPECT_EQ(blocked, 0u);
}

}  // namespace
}  // namespace tf
