/*
 * Runs one script under python3 and maps how the child ended to an outcome. Each bad ending
 * returns early with a null value, so standard output is parsed only after a successful exit.
 */
#include "run/setup_script.h"

#include <unistd.h>

#include <cerrno>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {

SetupScriptOutcome run_setup_script(const std::string& file, ProcessRunner& runner, const CancelToken* cancel,
                                    uint64_t timeout_secs) {
  Command cmd("python3");
  cmd.arg(file);
  ChildRunOutcome run = runner.run(cmd, Deadline::after_seconds(timeout_secs), cancel);
  if (run.status == RunStatus::kFailed) {
    return {true, Json(nullptr), "Failed to run setup script '" + file + "': " + run.error.message};
  }
  if (run.status == RunStatus::kTimedOut) {
    return {true, Json(nullptr), "Setup script '" + file + "' timed out after " + std::to_string(timeout_secs) + "s"};
  }
  if (run.status == RunStatus::kOutputLimit) {
    return {true, Json(nullptr), "Setup script '" + file + "': " + output_limit_message(run.limit_bytes)};
  }
  // Failed with an empty error: run_setup stops at this step, but there is no sentence to show the
  // student.
  if (run.status != RunStatus::kFinished) return {true, Json(nullptr), ""};  // cancelled
  if (!run.output.status.success()) {
    const std::string err(trim(lossy_utf8(run.output.stderr_bytes)));
    return {true, Json(nullptr), "Setup script '" + file + "' failed: " + err};
  }
  // Output that is not JSON is no failure: a script printing 42 gives 42, one printing done gives
  // null.
  auto value = parse_json(trim(lossy_utf8(run.output.stdout_bytes)));
  return {false, value ? *value : Json(nullptr), ""};
}

}  // namespace tf
