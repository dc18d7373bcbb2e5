// Running a child to completion under a deadline. One poll loop per run
// watches the child's pidfd, its standard output and standard error pipes,
// the pipes feeding its standard input and its payload, the result pipe and
// an optional CancelToken: every output pipe is drained while the inputs are
// written and while the exit is awaited, so a child that fills one pipe, or
// never reads its input, cannot hold the runner. The deadline is the poll
// timeout (no thread or timer per child).
//
// A run ends when the child has exited and its output pipes are drained.
// When the child exits, its process group is killed at once; what is left
// in the pipes is drained for a short grace, so a process that escaped the
// group and holds a pipe cannot stretch the run. When the deadline passes,
// the token is cancelled or standard output or the result passes its bound
// (OutputLimits), the child and its group are killed with SIGKILL and the
// child is reaped before the run returns. Standard error past its bound is
// read and discarded: the child goes on. The host never holds more than
// the bounds.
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

#include "process/cancel_token.h"
#include "process/child_process.h"
#include "process/command.h"
#include "process/deadline.h"
#include "process/exit_status.h"
#include "process/process_error.h"

namespace tf {

/// What a finished child left behind.
struct ChildOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  /// What the child wrote to its result channel (descriptor 4).
  std::string result_bytes;
  ExitStatus status = ExitStatus::exited(0);
};

enum class RunStatus {
  kFinished,   // the child exited and both pipes reached end of file
  kFailed,     // the child could not be started or waited for: see `error`
  kTimedOut,   // the deadline passed first; the child was killed and reaped
  kCancelled,  // the CancelToken fired; the child (if started) was killed and reaped
  kOutputLimit,  // standard output or the result passed its bound: see `limit_bytes`; killed and reaped
};

/// "Output limit exceeded (8 MiB)": the message of a kOutputLimit run, with
/// the bound in MiB or KiB, whichever is whole.
std::string output_limit_message(size_t limit_bytes);

struct ChildRunOutcome {
  RunStatus status = RunStatus::kFailed;
  /// Complete for kFinished. For kTimedOut and kCancelled, the bytes read
  /// before the kill (callers normally discard them) and a default status.
  ChildOutput output;
  /// Set for kFailed only.
  ProcessError error{ProcessErrorCode::kSpawn, 0, ""};
  /// Set for kOutputLimit only: the bound the stream passed.
  size_t limit_bytes = 0;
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

/// A started child as collect_output drives it: its pipes, how its end is
/// noticed and how it is stopped. A ChildProcess is one; a case run by a
/// warm interpreter (WarmInterpreter) is another.
class RunningChild {
 public:
  virtual ~RunningChild() = default;
  virtual ChildPipes& pipes() = 0;
  /// Readable once the child may have ended; -1 once its end is known.
  virtual int end_fd() const = 0;
  /// Called when end_fd() is readable: ends whatever the child left running
  /// and returns its exit status, or nullopt when it has not ended after all.
  virtual Expected<std::optional<ExitStatus>, ProcessError> collect_end() = 0;
  /// Set once the end is known.
  virtual std::optional<ExitStatus> exit_status() const = 0;
  /// Kills the child and everything it started, and waits for its end.
  virtual void stop() = 0;
};

/// The collection on an already started child of `cmd`: writes its input
/// and payload, drains the output pipes within `cmd`'s bounds and waits for
/// the exit, until all are done, the deadline passes or `cancel` fires. The
/// child has ended (and been reaped) when this returns. `elapsed` is left
/// zero for the caller to fill.
ChildRunOutcome collect_output(RunningChild& child, const Command& cmd, const Deadline& deadline,
                               const CancelToken* cancel);
/// The same for a child this runner started: its end shows on its pidfd,
/// and its process group is killed before it is reaped.
ChildRunOutcome collect_output(ChildProcess& child, const Command& cmd, const Deadline& deadline,
                               const CancelToken* cancel);

}  // namespace tf
