// Command: a child process described but not yet started: program, argument
// vector, environment, working directory, standard input text, the private
// channel payload, output bounds and the pre-exec hook. Built completely
// before the fork so that only a few system calls run between fork and exec.
// Standard output and standard error are always pipes read by the runner;
// standard input is a pipe fed with `stdin_text` when one is given and
// otherwise empty (end of file at once), never the host's own input.
//
// Private channels: a command with a payload gets two more pipes, numbered 3
// and 4 in the child. The runner writes the payload into descriptor 3 and
// closes it; whatever the child writes to descriptor 4 is its result, kept
// apart from everything it prints. A harness uses them so that nothing a
// student prints can be taken for the harness's answer, and so that a
// payload of any size travels outside the argument vector.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/pre_exec_hook.h"

namespace tf {

class JailLayout;

/// How many bytes the runner keeps of each stream: past its bound, standard
/// output or the result kills the child, and what follows on standard
/// error is discarded. The host holds at most this much per child,
/// whatever the child writes.
struct OutputLimits {
  // Program output compared with an expected text, or shown to a student:
  // far above any exercise's output, small enough for many children at once.
  size_t stdout_bytes = size_t{8} << 20;
  // The teacher's programs (checkers, setup scripts, lint tools) may be
  // chatty on standard error; a student's child gets student() below.
  size_t stderr_bytes = size_t{8} << 20;
  // The harness's JSON answer: a returned list of a million numbers fits.
  size_t result_bytes = size_t{16} << 20;

  /// The bounds of a student's child: standard error holds tracebacks and
  /// warnings, and a deep recursion's traceback is a few KiB.
  static OutputLimits student() {
    OutputLimits limits;
    limits.stderr_bytes = size_t{64} << 10;
    return limits;
  }
};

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

  /// Gives the child the private channels (descriptors 3 and 4) and the
  /// payload to read from descriptor 3.
  Command& channel_payload(std::string payload) {
    payload_ = std::move(payload);
    return *this;
  }

  /// The child's working directory; the host's when not set.
  Command& working_directory(std::string dir) {
    cwd_ = std::move(dir);
    return *this;
  }

  /// Passes the caller's descriptor `fd` on as the child's descriptor 3
  /// (for a command without private channels). The caller keeps it open
  /// until the child has started.
  Command& pass_descriptor(int fd) {
    passed_fd_ = fd;
    return *this;
  }

  Command& output_limits(OutputLimits limits) {
    limits_ = limits;
    return *this;
  }

  Command& pre_exec(PreExecHook hook) {
    hook_ = hook;
    return *this;
  }

  /// Starts the child in namespaces of its own, inside the jail `layout`
  /// describes; its working directory is then the jail's scratch.
  Command& jail(std::shared_ptr<const JailLayout> layout) {
    jail_ = std::move(layout);
    return *this;
  }

  const std::string& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  /// Nullopt: the host's environment is inherited.
  const std::optional<std::map<std::string, std::string>>& environment() const { return env_; }
  const std::optional<std::string>& input() const { return stdin_text_; }
  /// Set when the child has the private channels.
  const std::optional<std::string>& payload() const { return payload_; }
  const std::optional<std::string>& working_directory() const { return cwd_; }
  const OutputLimits& output_limits() const { return limits_; }
  /// -1 when none.
  int passed_descriptor() const { return passed_fd_; }
  const PreExecHook& hook() const { return hook_; }
  /// Null when the child is not jailed.
  const JailLayout* jail() const { return jail_.get(); }

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::optional<std::map<std::string, std::string>> env_;
  std::optional<std::string> stdin_text_;
  std::optional<std::string> payload_;
  std::optional<std::string> cwd_;
  OutputLimits limits_;
  int passed_fd_ = -1;
  PreExecHook hook_;
  std::shared_ptr<const JailLayout> jail_;
};

/// The first executable regular file named `name` in the directories of
/// `path_list` (a PATH value; an empty entry is the current directory), as
/// directory + "/" + name. Nullopt when there is none.
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list);

}  // namespace tf
