// Helpers shared by the process tests: commands for the real interpreter,
// checks that a child has really been reaped, and a scratch directory.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "process/command.h"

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

/// True once `pid` names no running process: gone, or a zombie waiting for
/// its new parent to reap it. Waits up to two seconds for a kill to land.
inline bool process_gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    if (stat >> pid_text >> name >> state && state == "Z") return true;
    usleep(10000);
  }
  return false;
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

/// A fresh directory for one test's files, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix)
      : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes `text` to the file `name` in the directory; returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::ofstream(file) << text;
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tf::testing
