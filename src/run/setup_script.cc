#include "run/setup_script.h"

#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "base/write_all.h"
#include "json/json_text.h"

namespace tf {

SetupScriptOutcome run_setup_script(const std::string& file, ProcessRunner& runner, const CancelToken* cancel,
                                    uint64_t timeout_secs) {
  Command cmd("python3");
  cmd.arg(file);
  ChildRunOutcome run = runner.run(cmd, Deadline::after_seconds(timeout_secs), cancel);
  if (run.status == RunStatus::kFailed) {
    write_diagnostic("Failed to run setup script '" + file + "': " + run.error.message + "\n");
    return {true, Json(nullptr)};
  }
  if (run.status == RunStatus::kTimedOut) {
    write_diagnostic("Setup script '" + file + "' timed out after " + std::to_string(timeout_secs) + "s\n");
    return {true, Json(nullptr)};
  }
  if (run.status == RunStatus::kOutputLimit) {
    write_diagnostic("Setup script '" + file + "': " + output_limit_message(run.limit_bytes) + "\n");
    return {true, Json(nullptr)};
  }
  if (run.status != RunStatus::kFinished) return {true, Json(nullptr)};  // cancelled
  if (!run.output.status.success()) {
    std::string err(trim(lossy_utf8(run.output.stderr_bytes)));
    write_diagnostic("Setup script '" + file + "' failed: " + err + "\n");
    return {true, Json(nullptr)};
  }
  auto value = parse_json(trim(lossy_utf8(run.output.stdout_bytes)));
  return {false, value ? *value : Json(nullptr)};
}

}  // namespace tf
