// PythonExecutor: the value that runs student code. It carries the
// interpreter to start and the five resource limits of every sandboxed
// child (CPU time, file size, open files, processes, writable memory),
// builds sandboxed commands and runs them under a deadline, through the
// student's StudentInterpreter when one is set.
//
// A sandboxed child gets a cleared environment with exactly PATH, HOME,
// PYTHONDONTWRITEBYTECODE and PYTHONHASHSEED, piped output streams, an
// empty standard input unless the caller gives a text, the student's
// scratch directory as its working directory (the host's when none is set),
// and its five limits (soft = hard) set between fork and exec. The
// interpreter runs isolated (kIsolationOption: neither the working nor the
// script directory on sys.path, no user site directory) without writing
// bytecode (-B), so nothing a student writes can reach another child's
// imports. The fixed hash seed makes set and dict order of strings the same
// in every run, so the same class graded twice gets the same grades.
//
// Typical use, a harness run:
//   PythonExecutor py(resolve_python_path("python3"));
//   ChildRunOutcome r = py.spawn_with_timeout(py.harness_cmd(text, payload), 10);
// and a whole-program run with input:
//   Command cmd = py.sandboxed_cmd();
//   cmd.arg(file).stdin_text(input);
//   ChildRunOutcome r = py.spawn_with_timeout(cmd, 10);
//
// Thread safety: read-only once built; copies may be used from any thread,
// except that a copy holding a student's interpreter belongs to the thread
// that grades its student.
// The runner and cancel token it points to must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "process/cancel_token.h"
#include "sandbox/child_cgroup.h"
#include "process/command.h"
#include "interpreter/harness_programs.h"
#include "sandbox/jail.h"
#include "process/process_runner.h"
#include "process/pre_exec_hook.h"
#include "interpreter/student_interpreter.h"

namespace tf {

/// A command ready to start in its sandbox: the jail around it, and the
/// control group it joins (kept until the child has ended).
struct ConfinedCommand {
  Command command;
  std::optional<ChildCgroup> group;
  /// Why the host's control groups, which the jail has, could not give the
  /// command one: its memory and process bounds would then be the
  /// interpreter's limits alone. Empty when it has its group (or the host
  /// has none).
  std::string group_error;
};

/// The PATH of every sandboxed child.
inline constexpr const char* kSandboxPath = "/usr/bin:/usr/local/bin:/opt/homebrew/bin";

/// The first option of every sandboxed interpreter: -s (no user site
/// directory) and -P (neither the working nor the script directory on
/// sys.path). That is -I without its -E: the environment is cleared and
/// holds only the variables sandboxed_cmd sets, and PYTHONHASHSEED among
/// them must take effect, which -E would prevent. -P needs Python 3.11.
inline constexpr const char* kIsolationOption = "-sP";

struct PythonExecutor {
  explicit PythonExecutor(std::string python) : python_path(std::move(python)) {}

  std::string python_path;
  // CPU seconds: far above any sane test, low enough to stop a spinning loop
  // that outlives its wall-clock deadline in a grandchild.
  uint64_t cpu_limit_secs = 30;
  // Mebibytes any one file written by the child may reach.
  uint64_t file_size_limit_mb = 10;
  // Enough descriptors for the interpreter and a few files.
  uint64_t open_files_limit = 64;
  // Stops fork bombs while allowing a few helper processes.
  uint64_t process_limit = 64;
  // Writable memory (RLIMIT_DATA) of a student's child. Exercises need tens
  // of MiB; 2 GiB lets a 1 GiB value be built and its output still be cut
  // by the runner, while a runaway allocation ends in the student's own
  // MemoryError long before the machine is at risk. A data limit rather
  // than an address-space one: thread stacks and malloc arenas reserve
  // address space they never use.
  uint64_t memory_limit_mb = 2048;
  /// PYTHONHASHSEED of every child: the string-hash seed, fixed for a run
  /// so that set and dict order of strings is the same every time.
  uint32_t hash_seed = 0;
  /// The working directory of every child; empty: the host's. A jailed
  /// child works in its jail's own scratch instead.
  std::string work_dir;
  /// When set, every student child runs in a namespace jail (shared,
  /// read-only).
  std::shared_ptr<const JailConfig> jail;

  /// The harness texts compiled for this run's interpreter; null: every
  /// child compiles its text ("-c").
  std::shared_ptr<const HarnessPrograms> programs;

  /// Fast mode: with kCase isolation, each student's cases run in a warm
  /// interpreter of their own that forks a child per case.
  bool fast = false;
  /// kStudent: each student's cases run one after another in one shared
  /// interpreter, checked between cases (SharedInterpreter).
  Isolation isolation = Isolation::kCase;
  /// The interpreter the student's cases go through, chosen by the
  /// student's run from `fast` and `isolation`; null: a fresh child each.
  std::shared_ptr<StudentInterpreter> interpreter;

  /// Where children are started; tests substitute a fake.
  ProcessRunner* runner = &system_process_runner();
  /// When set, every run stops (kCancelled) as soon as the token fires.
  const CancelToken* cancel = nullptr;

  SandboxLimits limits() const;

  /// A not yet started command for the interpreter with the sandbox: cleared
  /// environment with the three variables, the pre-exec limits. The caller
  /// appends its arguments and may give a standard-input text.
  Command sandboxed_cmd() const;

  /// sandboxed_cmd() running a program text: its compiled file when
  /// `programs` has one, else "-c" + the text. The caller appends the
  /// program's arguments.
  Command program_cmd(std::string_view text) const;

  /// program_cmd() of a harness text, with the payload handed over on the
  /// private channel.
  Command harness_cmd(std::string_view harness_text, std::string payload) const;

  /// Runs a command with a deadline of `timeout_secs` seconds from its
  /// start (no deadline when that instant cannot be represented). With a
  /// jail, the command runs inside it, seeing `visible` (absolute paths)
  /// read-only besides the interpreter, in a control group of its own when
  /// the host has them.
  /// With a student's interpreter, the command runs as one of its cases;
  /// when the interpreter gives it back, it runs in a fresh child with a
  /// deadline of its own.
  ChildRunOutcome spawn_with_timeout(const Command& cmd, uint64_t timeout_secs,
                                     const std::vector<std::string>& visible = {}) const;

  /// spawn_with_timeout in a fresh child, whatever the interpreter. A jailed
  /// child whose control group cannot be made is not started: the run fails
  /// (kFailed, a kSpawn error naming the group).
  ChildRunOutcome run_fresh(const Command& cmd, uint64_t timeout_secs,
                            const std::vector<std::string>& visible = {}) const;

  /// `cmd` in the jail showing `visible`, with a control group of its own
  /// when the host has them (its memory bound raised by `extra_memory`
  /// bytes; `group_error` says why there is none); `cmd` itself without a
  /// jail.
  ConfinedCommand confined(const Command& cmd, const std::vector<std::string>& visible,
                           uint64_t extra_memory = 0) const;
};

/// The interpreter path to use for `name`: `name` itself when it is absolute
/// (not checked) or contains a slash, else the first executable of that name
/// on the host's PATH, else `name` unchanged (the child's own PATH may still
/// find it). Blocking only on the file system; never fails.
std::string resolve_python_path(const std::string& name);

/// The interpreter binary behind `path` when `path` is a script (a
/// version-manager shim, a wrapper: a file starting with "#!"), asked once
/// for its sys.executable; `path` itself when it is a binary or the answer
/// is not an executable file. Every child then starts the real interpreter
/// instead of paying for the wrapper each time; the same interpreter runs.
std::string resolve_interpreter_binary(const std::string& path);

}  // namespace tf
