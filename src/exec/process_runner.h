// Running a child to completion under a deadline. One poll loop per run
// watches the child's pidfd, its standard output and standard error pipes,
// the pipe feeding its standard input and an optional CancelToken: both
// output pipes are drained while the input is written and while the exit is
// awaited, so a child that fills one pipe, or never reads its input, cannot
// hold the runner. The deadline is the poll timeout (no thread or timer per
// child). When the deadline passes or the token is cancelled the child is
// killed with SIGKILL and reaped before the run returns.
//
// ProcessRunner is the seam between the code that runs children (case
// execution, the Python checker) and the operating system: tests substitute
// a fake runner to produce failures that a real child cannot.
//
// Thread safety: the system runner has no state; any number of threads may
// run children through it at once, each blocked in its own poll loop.
#pragma once

#include <chrono>
#include <string>

#include "exec/cancel_token.h"
#include "exec/child_process.h"
#include "exec/command.h"
#include "exec/deadline.h"
#include "exec/exit_status.h"
#include "exec/process_error.h"

namespace tf {

/// What a finished child left behind.
struct ChildOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  ExitStatus status = ExitStatus::exited(0);
};

enum class RunStatus {
  kFinished,   // the child exited and both pipes reached end of file
  kFailed,     // the child could not be started or waited for: see `error`
  kTimedOut,   // the deadline passed first; the child was killed and reaped
  kCancelled,  // the CancelToken fired; the child (if started) was killed and reaped
};

struct ChildRunOutcome {
  RunStatus status = RunStatus::kFailed;
  /// Complete for kFinished. For kTimedOut and kCancelled, the bytes read
  /// before the kill (callers normally discard them) and a default status.
  ChildOutput output;
  /// Set for kFailed only.
  ProcessError error{ProcessErrorCode::kSpawn, 0, ""};
  /// From just before the start until the child was reaped.
  std::chrono::nanoseconds elapsed{0};
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  /// Starts `cmd`, writes its stdin text (if any), collects its output and
  /// exit status. Never throws; `cancel` may be null.
  virtual ChildRunOutcome run(const Command& cmd, const Deadline& deadline, const CancelToken* cancel) = 0;
};

/// The runner that starts real processes.
ProcessRunner& system_process_runner();

/// The collection on an already started child: writes `input` to its
/// standard input, drains both output pipes and waits for the exit, until
/// all are done, the deadline passes or `cancel` fires. The child has been
/// reaped when this returns. `elapsed` is left zero for the caller to fill.
ChildRunOutcome collect_output(ChildProcess& child, std::string_view input, const Deadline& deadline,
                               const CancelToken* cancel);

}  // namespace tf
