// SharedInterpreter: one student's cases run one after another in one
// interpreter (src/harness/shared_server.py), started in the student's
// sandbox (the jail and control group every student child gets). A case
// costs neither an interpreter start nor a fork; the price is that cases
// share a process, so the server checks after every case that nothing the
// next case could see has changed, and a server found changed is replaced.
//
// Each case keeps what a case started the default way has: the host makes
// its pipes (standard input, output, error and the private channels) and
// hands them over with the request, so output bounds, the payload and the
// result channel work as in ProcessRunner. Its deadline counts from the
// request, sent once the server is ready and has been found clean after
// the case before; its CPU limit is its own (the server raises the soft
// limit to what it has used plus the case's limit). A case is stopped (its
// deadline, an output bound, the cancel token) by killing the whole server,
// so it reports as a case of the default way stopped at that moment, and
// the next case gets a new server.
//
// After a case the server answers with the case's exit status, then with
// its check: clean, or what changed (module attributes, builtins, sys
// settings, the environment, the working directory, scratch files, signal
// handlers, threads, processes, open files, an exit or an uncaught
// exception). A changed server is replaced before the next case. Modules
// of the standard library or installed packages a case imported count as a
// change; the next server imports them before its first case, so a
// student's cases settle in one server after the first few.
//
// Whenever the shared path cannot vouch for a case (the command is not a
// harness command of this interpreter, needs files the server's jail does
// not show, the server failed to start or ended during the case: an
// os._exit, a crash, the memory bound), run() returns nullopt and the
// caller runs the case in a fresh child; after three servers that failed
// to start, the student's remaining cases all run in fresh children.
//
// The server process itself (its start, control group, control socket and
// end) is a ServerProcess; without the namespace sandbox it is forked from
// the worker thread's ServerTemplate, which spares each student an
// interpreter start.
//
// Thread safety: one SharedInterpreter per student, used by the thread
// that grades that student.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interpreter/python_executor.h"
#include "interpreter/server_process.h"
#include "interpreter/student_interpreter.h"

namespace tf {

class SharedInterpreter final : public StudentInterpreter {
 public:
  /// A shared interpreter for `executor`'s interpreter, limits and sandbox,
  /// whose jail shows `visible` (absolute paths: the student's files, their
  /// import directories, teacher modules); modules loaded from below these
  /// paths are the case's own and dropped after it. Started on the first
  /// case.
  SharedInterpreter(const PythonExecutor& executor, std::vector<std::string> visible);
  SharedInterpreter(const SharedInterpreter&) = delete;
  SharedInterpreter& operator=(const SharedInterpreter&) = delete;
  ~SharedInterpreter() override;

  std::optional<ChildRunOutcome> run(const Command& cmd, uint64_t timeout_secs,
                                     const std::vector<std::string>& visible) override;

  /// How often a server was started, and how often one was replaced
  /// because a case changed it.
  size_t starts() const { return server_.starts(); }
  /// How many of those servers were forked from the thread's template.
  size_t forked_starts() const { return server_.forked_starts(); }
  size_t replaced() const { return replaced_; }
  /// What the last check found changed (empty when it found the server
  /// clean or has not run).
  const std::vector<std::string>& last_changes() const { return last_changes_; }

 private:
  /// Waits for the check after the last case; replaces the server when it
  /// found a change.
  void settle();
  void retire();

  uint64_t cpu_limit_secs_;
  const CancelToken* cancel_;
  std::vector<std::string> own_;
  std::shared_ptr<const HarnessPrograms> programs_;
  ServerProcess server_;
  // Modules cases imported from outside their own files, imported by each
  // new server before its first case.
  std::set<std::string> preload_;
  // The server owes its check of the last case.
  bool checking_ = false;
  int failures_ = 0;
  size_t replaced_ = 0;
  std::vector<std::string> last_changes_;
};

}  // namespace tf
