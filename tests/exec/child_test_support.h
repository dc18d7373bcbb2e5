// Helpers shared by the process tests: commands for the real interpreter and
// checks that a child has really been reaped.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "exec/command.h"

namespace tf::testing {

/// The interpreter running `script` with -c, inheriting the environment.
inline Command python_script(const std::string& script) {
  Command cmd(TF_TEST_PYTHON);
  cmd.arg("-c").arg(script);
  return cmd;
}

/// True when `pid` is no child of this process any more: it has been reaped
/// (a zombie would still be waitable).
inline bool is_reaped(pid_t pid) {
  int st;
  return waitpid(pid, &st, WNOHANG) < 0 && errno == ECHILD;
}

/// Fails the test when any child of this process is left, zombie or alive.
class NoChildLeft : public ::testing::Test {
 protected:
  void TearDown() override {
    int st;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1) << "a child of the test process is left";
    EXPECT_EQ(errno, ECHILD);
  }
};

}  // namespace tf::testing
