// The floor every benchmark compares against: one start of the interpreter
// importing what the harness imports, through a bare posix_spawn + waitpid,
// with the sandbox's environment, an empty standard input and its output
// discarded.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "interpreter/python_executor.h"

namespace tf::bench {

inline constexpr const char* kHarnessImports =
    "import json, sys, io, builtins, py_compile, importlib.util, difflib, inspect";

/// Runs `python -c code` with the sandbox's environment, an empty standard
/// input and its output discarded; true when it exited with status 0.
inline bool run_code(const std::string& python, const std::string& code_text) {
  std::vector<std::string> env_items = {"PATH=" + std::string(kSandboxPath), "HOME=/tmp",
                                        "PYTHONDONTWRITEBYTECODE=1"};
  std::vector<char*> envp;
  for (auto& e : env_items) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = python, flag = "-c", code = code_text;
  char* argv[] = {arg0.data(), flag.data(), code.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int err = posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// One start of the floor; true when it ran and exited with status 0.
inline bool bare_start(const std::string& python) { return run_code(python, kHarnessImports); }

}  // namespace tf::bench
