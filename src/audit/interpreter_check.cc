/*
 * Tries the interpreter once and turns a failed start into a sentence for the teacher. Checks on
 * the name come first, then a child process runs a one-line script under a deadline. Run status,
 * exit status and output are judged in that order, so the message names the earliest step that
 * failed.
 */
#include "audit/interpreter_check.h"

#include <cstdlib>

#include "base/text.h"
#include "process/command.h"
#include "process/process_runner.h"
#include "interpreter/python_executor.h"

namespace tf {

namespace {

// A cold interpreter on a loaded machine starts in well under this.
constexpr uint64_t kStartSeconds = 30;

}  // namespace

std::optional<std::string> interpreter_problem(const std::string& python) {
  const std::string head = "the interpreter `" + python + "` does not start: ";
  if (python.empty()) return "the interpreter name is empty";
  if (python.find('/') == std::string::npos) {
    const char* host_path = std::getenv("PATH");
    // Looked up before spawning so that the message can point to --python; a name with a slash
    // skips this and is judged by the spawn.
    if (!host_path || !find_on_path(python, host_path)) {
      return head + "no program of that name on PATH; give --python the interpreter's path";
    }
  }
  const std::string path = resolve_python_path(python);
  Command cmd(path);
  cmd.arg("-I").arg("-c").arg("import sys; print(sys.version_info[0])");
  ChildRunOutcome run = system_process_runner().run(cmd, Deadline::after_seconds(kStartSeconds), nullptr);
  const std::string shown = path == python ? head : "the interpreter `" + python + "` (" + path + ") does not start: ";
  switch (run.status) {
    case RunStatus::kFailed: return shown + run.error.message;
    case RunStatus::kTimedOut: return shown + "it did not answer within " + std::to_string(kStartSeconds) + " s";
    case RunStatus::kCancelled:
    case RunStatus::kOutputLimit: return shown + "it did not answer";
    case RunStatus::kFinished: break;
  }
  if (!run.output.status.success()) {
    const std::string said(trim(run.output.stderr_bytes));
    return shown + run.output.status.text() + (said.empty() ? "" : ": " + said);
  }
  // trim drops the newline that print adds; other output is refused even after a successful exit.
  if (trim(run.output.stdout_bytes) != "3") return "the interpreter `" + python + "` is not Python 3";
  return std::nullopt;
}

}  // namespace tf
