// Command: a child process described but not yet started: program, argument
// vector, environment, standard input text and the pre-exec hook. Built
// completely before the fork so that nothing but setrlimit runs between fork
// and exec. Standard output and standard error are always pipes read by the
// runner; standard input is a pipe fed with `stdin_text` when one is given
// and otherwise empty (end of file at once), never the host's own input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/sandbox.h"

namespace tf {

class Command {
 public:
  explicit Command(std::string program) : program_(std::move(program)) {}

  /// Appends one argument.
  Command& arg(std::string value) {
    args_.push_back(std::move(value));
    return *this;
  }

  /// Clears the environment: the child sees only variables set with env().
  Command& env_clear() {
    env_.emplace();
    return *this;
  }
  /// Sets one variable; on a command whose environment is inherited the
  /// variable is added to a copy of the host's.
  Command& env(std::string name, std::string value);

  Command& stdin_text(std::string text) {
    stdin_text_ = std::move(text);
    return *this;
  }

  Command& pre_exec(PreExecHook hook) {
    hook_ = hook;
    return *this;
  }

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  /// Nullopt: the host's environment is inherited.
  const std::optional<std::map<std::string, std::string>>& environment() const { return env_; }
  const std::optional<std::string>& input() const { return stdin_text_; }
  const PreExecHook& hook() const { return hook_; }

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::optional<std::map<std::string, std::string>> env_;
  std::optional<std::string> stdin_text_;
  PreExecHook hook_;
};

/// The first executable regular file named `name` in the directories of
/// `path_list` (a PATH value; an empty entry is the current directory), as
/// directory + "/" + name. Nullopt when there is none.
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list);

}  // namespace tf
