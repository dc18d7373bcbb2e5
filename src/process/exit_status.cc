/*
 * Sorts a wait status into an exit code or a signal, each set by its own factory, and words it for
 * messages.
 */
#include "process/exit_status.h"

#include <string.h>
#include <sys/wait.h>

namespace tf {

ExitStatus ExitStatus::from_wait_status(int wait_status) {
  // WEXITSTATUS has meaning only after a normal exit, so signals are tested first: 9 gives signal
  // 9, 256 gives code 1.
  if (WIFSIGNALED(wait_status)) return signaled(WTERMSIG(wait_status), WCOREDUMP(wait_status));
  return exited(WEXITSTATUS(wait_status));
}

ExitStatus ExitStatus::exited(int code) {
  ExitStatus s;
  s.code_ = code;
  return s;
}

ExitStatus ExitStatus::signaled(int signal, bool core_dumped) {
  ExitStatus s;
  s.signal_ = signal;
  s.core_dumped_ = core_dumped;
  return s;
}

std::string ExitStatus::text() const {
  if (code_) return "exit status: " + std::to_string(*code_);
  // Without a code, the value came from signaled(), so signal_ is set.
  std::string out = "signal: " + std::to_string(*signal_);
  // sigabbrev_np gives "KILL" for SIGKILL and null for unnamed (real-time)
  // signals.
  if (const char* abbrev = sigabbrev_np(*signal_)) out += std::string(" (SIG") + abbrev + ")";
  if (core_dumped_) out += " (core dumped)";
  return out;
}

}  // namespace tf
