// ChildProcess: one started child, owned until it has been reaped. Holds the
// child's pid, a pidfd (pollable: readable once the child has exited, and a
// safe target for signals while the child is unreaped) and the parent's ends
// of its pipes. A ChildProcess destroyed without being reaped kills the child
// with SIGKILL and reaps it, so no path leaves a zombie behind.
//
// spawn_child starts a Command with a vfork-style clone (the child shares the
// parent's memory until it executes, so starting a child from a large host
// process copies no page tables). Everything the child needs is built before
// the clone; between clone and exec the child only makes itself the leader
// of a new process group, asks to be killed when its parent thread dies,
// moves its pipe ends onto descriptors 0 to 2 (and 3 and 4 for the private
// channels), changes directory, resets signal dispositions, runs the
// PreExecHook (cgroups, setrlimit) and unblocks all signals. Every
// descriptor the runner creates is close-on-exec, and the child marks every
// descriptor but its own close-on-exec (close_range), so the program gets
// exactly its pipes whatever else the host has open.
//
// A jailed command (Command::jail) is cloned into namespaces of its own and
// builds its jail (JailLayout::enter) before the hook's limits; it then
// drops every capability, installs the system-call filter (SyscallFilter)
// and executes the jail's init program from memory, which starts the real
// program and reports its wait status on a pipe of its own. The
// ChildProcess reports that status as the child's, so a jailed program
// ends, to its caller, as it would unjailed. A jail built as root waits,
// between clone and its jail, for the host to write its id maps (which only
// a privileged process may point at ids other than its own); it is cloned
// without CLONE_VFORK, and the host waits on a close-on-exec pipe for it to
// execute instead.
//
// The whole tree: the child leads its own process group, so everything it
// starts (unless it leaves the group) is killed with it. kill() signals the
// group and the child; the group is signalled while the child is still
// unreaped, so its id cannot have been reused.
//
// Thread safety: a ChildProcess is used by one thread at a time. spawn_child
// may be called from many threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <utility>

#include "base/expected.h"
#include "process/command.h"
#include "process/exit_status.h"
#include "process/process_error.h"
#include "base/unique_fd.h"

namespace tf {

/// The parent's ends of a child's pipes.
struct ChildPipes {
  UniqueFd stdin_pipe;   // write end; invalid when the input is empty
  UniqueFd stdout_pipe;  // read end, non-blocking
  UniqueFd stderr_pipe;  // read end, non-blocking
  UniqueFd payload;      // write end of descriptor 3; private channels only
  UniqueFd result;       // read end of descriptor 4; private channels only
};

/// The child's ends of its pipes, to become its descriptors 0 to 4 (3 and
/// 4 invalid without private channels). Close-on-exec, numbered above 4.
struct ChildEnds {
  UniqueFd fds[5];
};

class ChildProcess {
 public:
  /// `program_status`: for a jailed child, the read end of the pipe on
  /// which the jail's init reports the real program's wait status.
  ChildProcess(pid_t pid, UniqueFd pidfd, ChildPipes pipes, UniqueFd program_status = UniqueFd());
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  /// Readable once the child has exited.
  int pidfd() const { return pidfd_.get(); }

  /// Parent's write end of the child's standard input; invalid when the
  /// child's input is empty. Close it to signal end of file.
  UniqueFd& stdin_pipe() { return pipes_.stdin_pipe; }
  /// Parent's read ends, non-blocking.
  UniqueFd& stdout_pipe() { return pipes_.stdout_pipe; }
  UniqueFd& stderr_pipe() { return pipes_.stderr_pipe; }
  /// Private channels: the payload's write end and the result's read end
  /// (non-blocking); invalid for a command without them.
  UniqueFd& payload_pipe() { return pipes_.payload; }
  UniqueFd& result_pipe() { return pipes_.result; }
  ChildPipes& pipes() { return pipes_; }

  /// Set once the child has been reaped.
  const std::optional<ExitStatus>& exit_status() const { return status_; }
  bool reaped() const { return status_.has_value() || pid_ <= 0; }

  /// Reaps the child if it has exited, without blocking.
  Expected<std::optional<ExitStatus>, ProcessError> try_wait();
  /// Waits until the child has exited and reaps it.
  Expected<ExitStatus, ProcessError> wait();
  /// Sends SIGKILL to the child's process group and to the child; a child
  /// already reaped is left alone.
  void kill();
  /// kill() then wait().
  Expected<ExitStatus, ProcessError> kill_and_reap();

 private:
  void release_all();
  /// The status of the reaped child: its own, or for a jailed child the one
  /// its init reported for the real program.
  ExitStatus settle(int wait_status);

  pid_t pid_;
  UniqueFd pidfd_;
  ChildPipes pipes_;
  UniqueFd program_status_;
  std::optional<ExitStatus> status_;
};

/// Starts a command. Fails with a kSpawn error when the program cannot be
/// found or executed, or pipes cannot be made; a child that could not
/// execute its program has been reaped before this returns.
Expected<ChildProcess, ProcessError> spawn_child(const Command& cmd);

/// The pipes of `cmd`, both ends: standard input fed from its text (or
/// /dev/null, end of file at once), standard output and error, and the
/// private channels when it has a payload. The parent's reading ends are
/// non-blocking.
Expected<std::pair<ChildPipes, ChildEnds>, ProcessError> make_child_pipes(const Command& cmd);

}  // namespace tf
