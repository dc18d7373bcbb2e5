/*
 * Builds the commands that run Python children and runs them. program_cmd adds a program to
 * sandboxed_cmd, and harness_cmd adds the payload; spawn_with_timeout offers the finished command
 * to the student's interpreter, if one is set, and otherwise goes to run_fresh, which wraps it
 * with confined when there is a jail. The last two functions settle which interpreter binary a
 * configured name or path means.
 */
#include "interpreter/python_executor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/text.h"
#include "base/unique_fd.h"

namespace tf {
namespace {

// How long a wrapper script may take to name its interpreter.
constexpr uint64_t kWrapperQuerySecs = 30;

}  // namespace

SandboxLimits PythonExecutor::limits() const {
  // The shifts turn mebibytes into bytes: 256 << 20 is 268435456.
  return SandboxLimits{cpu_limit_secs, file_size_limit_mb << 20, open_files_limit, process_limit,
                       memory_limit_mb << 20};
}

Command PythonExecutor::sandboxed_cmd() const {
  Command cmd(python_path);
  cmd.env_clear()
      .env("PATH", kSandboxPath)
      .env("HOME", "/tmp")
      .env("PYTHONDONTWRITEBYTECODE", "1")
      .env("PYTHONHASHSEED", std::to_string(hash_seed))
      .pre_exec(apply_sandbox(limits()));
  // These two options must stay the first arguments, in this order, because harness_command_of
  // looks for them at positions 0 and 1.
  cmd.arg(kIsolationOption).arg("-B").output_limits(OutputLimits::student());
  if (!work_dir.empty()) cmd.working_directory(work_dir);
  return cmd;
}

Command PythonExecutor::program_cmd(std::string_view text) const {
  Command cmd = sandboxed_cmd();
  if (const std::string* file = programs ? programs->file_of(text) : nullptr) {
    cmd.arg(*file);
  } else {
    cmd.arg("-c").arg(std::string(text));
  }
  return cmd;
}

Command PythonExecutor::harness_cmd(std::string_view harness_text, std::string payload) const {
  Command cmd = program_cmd(harness_text);
  cmd.channel_payload(std::move(payload));
  return cmd;
}

ChildRunOutcome PythonExecutor::spawn_with_timeout(const Command& cmd, uint64_t timeout_secs,
                                                   const std::vector<std::string>& visible) const {
  if (interpreter) {
    // An empty outcome means the interpreter did not take the case, so it falls through to a fresh
    // start.
    if (auto outcome = interpreter->run(cmd, timeout_secs, visible)) return std::move(*outcome);
  }
  return run_fresh(cmd, timeout_secs, visible);
}

ChildRunOutcome PythonExecutor::run_fresh(const Command& cmd, uint64_t timeout_secs,
                                          const std::vector<std::string>& visible) const {
  // Made here, so a case the student's interpreter gave back runs with all
  // of its time.
  const Deadline deadline = Deadline::after_seconds(timeout_secs);
  // Without a jail the list of visible paths has no effect.
  if (!jail) return runner->run(cmd, deadline, cancel);
  ConfinedCommand confined_cmd = confined(cmd, visible);
  if (!confined_cmd.group_error.empty()) {
    ChildRunOutcome refused;
    // A child whose control group could not be made is not started without its bounds; the case
    // ends as a spawn error.
    refused.error = ProcessError{ProcessErrorCode::kSpawn, 0, confined_cmd.group_error};
    return refused;
  }
  return runner->run(confined_cmd.command, deadline, cancel);
}

ConfinedCommand PythonExecutor::confined(const Command& cmd, const std::vector<std::string>& visible,
                                         uint64_t extra_memory) const {
  if (!jail) return ConfinedCommand{cmd, std::nullopt};
  std::vector<std::string> shown = visible;
  if (programs) shown.push_back(programs->dir());
  ConfinedCommand out{jail_command(*jail, cmd, shown), std::nullopt};
  if (jail->cgroups) {
    // The memory bound covers the interpreter's data limit and the scratch
    // tmpfs, which is charged to the group too.
    auto made = ChildCgroup::create(*jail->cgroups, process_limit,
                                    (memory_limit_mb << 20) + jail->scratch_bytes + extra_memory);
    if (!made) {
      out.group_error = "cannot create the control group: " + made.error();
      return out;
    }
    out.group = std::move(*made);
    // The hook is read back, extended and set again, so what it already does before exec is kept.
    // It uses the group's descriptors, so the group travels in the same ConfinedCommand and must
    // live until the child has started.
    PreExecHook hook = out.command.hook();
    hook.join_cgroups(out.group->procs_fd(0), out.group->procs_fd(1));
    out.command.pre_exec(hook);
  }
  return out;
}

std::string resolve_interpreter_binary(const std::string& path) {
  char magic[2] = {0, 0};
  {
    // O_NONBLOCK keeps the open from hanging if the path is a FIFO. The inner block closes the
    // file before the script is run.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd || read(fd.get(), magic, sizeof magic) != static_cast<ssize_t>(sizeof magic)) return path;
  }
  // Only a "#!" script is asked for its interpreter; a real binary is returned as it is.
  if (magic[0] != '#' || magic[1] != '!') return path;
  Command ask(path);
  ask.arg("-c").arg("import sys; print(sys.executable)");
  // A shim may take a while to decide which interpreter it runs.
  ChildRunOutcome run = system_process_runner().run(ask, Deadline::after_seconds(kWrapperQuerySecs), nullptr);
  if (run.status != RunStatus::kFinished || !run.output.status.success()) return path;
  std::string answer(trim(run.output.stdout_bytes));
  struct stat st;
  // sys.executable can be empty or None, so just an absolute path to an executable regular file is
  // accepted; otherwise the wrapper itself stays in use.
  if (answer.empty() || answer[0] != '/' || stat(answer.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(answer.c_str(), X_OK) != 0) {
    return path;
  }
  return answer;
}

std::string resolve_python_path(const std::string& name) {
  // "python3" is looked up on PATH, while "venv/bin/python" already names a file and is kept.
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* host_path = std::getenv("PATH");
  if (!host_path) return name;
  return find_on_path(name, host_path).value_or(name);
}

}  // namespace tf
