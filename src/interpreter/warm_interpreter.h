// WarmInterpreter: one student's warm interpreter, the fast way to run that
// student's cases. It is started once, in the student's sandbox (jail and
// control group as every student child gets), imports what the harnesses
// need and then forks one child per case (src/harness/warm_server.py). A
// case costs a fork instead of an interpreter start.
//
// Each case keeps what a case started the default way has: the host makes
// its pipes (standard input, output, error and the private channels) and
// hands them over with the request, so output bounds, the payload and the
// result channel work as in ProcessRunner; its deadline counts from the
// request, made once the server is ready; when it passes (or an output
// bound, or the cancel token) the server is told to kill the case's
// process group. After every case the
// server kills whatever the case left running (in the jail, every other
// process of its PID namespace), and brings the writable directories back
// to how they were at every depth, so nothing passes from one case to the
// next; a server that cannot (a case wrote to a file that was there
// before) is replaced. In the jail the server is not dumpable, so a case
// cannot reach its memory or descriptors, and the system-call filter
// refuses the IPC objects and keyrings that would outlive a case. A fresh
// __main__ module, the case's own CPU limit, and the interpreter's own
// after-fork handling (the random module reseeded) make the child behave
// as a fresh `python -sP -B -c <harness> <args>`. Forked children keep the
// server's string-hash secret; the server starts with the run's fixed
// PYTHONHASHSEED like every sandboxed child, so set and dict order of
// strings is the same as the default way's.
//
// A harness command (HarnessCommand) gets the same sys.argv in the child as
// the default way.
//
// The messages on the control socket, and the rule the server relies on to
// run a harness text's definitions only once (each such text ends with
// the one call that does the work), are described in
// docs/harness-protocol.md.
//
// Whenever the warm path cannot vouch for a case (the command is not a
// harness command of this interpreter, needs files the server's jail does
// not show, the server failed to start, died, stopped or did not answer
// during the case), run()
// returns nullopt and the caller runs the case the default way; a server
// that broke down is replaced for the next case, and after three failures
// the student's remaining cases all run the default way. A case that kills
// its own server therefore still gets the default mode's report.
//
// The server process itself (its start, control group, control socket and
// end) is a ServerProcess.
//
// Thread safety: one WarmInterpreter per student, used by the thread that
// grades that student (the server dies with that thread).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/python_executor.h"
#include "interpreter/server_process.h"
#include "interpreter/student_interpreter.h"
#include "process/process_runner.h"

namespace tf {

class WarmInterpreter final : public StudentInterpreter {
 public:
  /// A warm interpreter for `executor`'s interpreter, limits and sandbox,
  /// whose jail shows `visible` (absolute paths: the student's files, their
  /// import directories, teacher modules). Started on the first case.
  WarmInterpreter(const PythonExecutor& executor, std::vector<std::string> visible);
  WarmInterpreter(const WarmInterpreter&) = delete;
  WarmInterpreter& operator=(const WarmInterpreter&) = delete;
  ~WarmInterpreter();

  /// Runs `cmd` as a case with a deadline of `timeout_secs` seconds from
  /// the case's start (once the server is ready and has tidied up after
  /// the last case), or returns nullopt when the caller must run it the
  /// default way (see above). `visible` is what the case needs to see.
  std::optional<ChildRunOutcome> run(const Command& cmd, uint64_t timeout_secs,
                                     const std::vector<std::string>& visible) override;

  /// How often a server was started.
  size_t starts() const { return server_.starts(); }

 private:
  uint64_t cpu_limit_secs_;
  const CancelToken* cancel_;
  std::shared_ptr<const HarnessPrograms> programs_;
  ServerProcess server_;
  // The server owes its answer on tidying up after the last case.
  bool tidying_ = false;
  int failures_ = 0;
};

}  // namespace tf
