/*
 * Pins the wording of an ExitStatus and its decoding from the integer that waitpid stores, without
 * starting a process.
 */
#include "process/exit_status.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace tf {
namespace {

// The expected numbers are Linux's; with glibc SIGRTMIN is 34, hence 36 for the last row.
TEST(ExitStatusTest, TextAsShownInMessages) {
  struct Case {
    ExitStatus status;
    const char* text;
    bool success;
  } cases[] = {
      {ExitStatus::exited(0), "exit status: 0", true},
      {ExitStatus::exited(1), "exit status: 1", false},
      {ExitStatus::signaled(SIGKILL), "signal: 9 (SIGKILL)", false},
      {ExitStatus::signaled(SIGXCPU), "signal: 24 (SIGXCPU)", false},
      {ExitStatus::signaled(SIGSEGV, true), "signal: 11 (SIGSEGV) (core dumped)", false},
      {ExitStatus::signaled(SIGRTMIN + 2), "signal: 36", false},  // real-time signals have no name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.text(), c.text);
    EXPECT_EQ(c.status.success(), c.success) << c.text;
  }
}

// The low seven bits hold the signal, 0x80 marks a core dump and the next byte holds the exit
// code. So 3 << 8 (768) is exit code 3, and SIGABRT | 0x80 (134) is signal 6 with a core.
TEST(ExitStatusTest, DecodesWaitStatusWords) {
  EXPECT_EQ(ExitStatus::from_wait_status(3 << 8), ExitStatus::exited(3));
  EXPECT_EQ(ExitStatus::from_wait_status(SIGTERM), ExitStatus::signaled(SIGTERM));
  EXPECT_EQ(ExitStatus::from_wait_status(SIGABRT | 0x80), ExitStatus::signaled(SIGABRT, true));
}

}  // namespace
}  // namespace tf
