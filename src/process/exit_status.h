// ExitStatus: how a reaped child ended, either by exiting with a code or by
// a signal, and its text as shown in messages ("exit status: 1",
// "signal: 9 (SIGKILL)"). A plain value.
#pragma once

#include <optional>
#include <string>

namespace tf {

class ExitStatus {
 public:
  /// From the status word filled in by waitpid().
  static ExitStatus from_wait_status(int wait_status);
  static ExitStatus exited(int code);
  static ExitStatus signaled(int signal, bool core_dumped = false);

  /// Exited with code 0.
  bool success() const { return code_ && *code_ == 0; }
  std::optional<int> code() const { return code_; }
  std::optional<int> signal() const { return signal_; }
  bool core_dumped() const { return core_dumped_; }

  /// "exit status: N", or "signal: N (SIGNAME)" with " (core dumped)" when
  /// the kernel wrote a core file; the name is left out for signals without
  /// one.
  std::string text() const;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;

 private:
  ExitStatus() = default;
  std::optional<int> code_;
  std::optional<int> signal_;
  bool core_dumped_ = false;
};

}  // namespace tf
