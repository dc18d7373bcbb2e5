// Setup scripts: a setup step with a `file` and no `function` runs the
// teacher's script as `python3 <file>` with the host's environment and
// directory (no sandbox; killed with its process group when the run's
// default timeout passes or the run is cancelled).
// Its trimmed standard output, read as JSON, is the step's value. A failure
// is returned as one sentence for the student's report and the run's
// warnings; nothing is printed.
#pragma once

#include <cstdint>
#include <string>

#include "process/cancel_token.h"
#include "process/process_runner.h"
#include "json/json_value.h"

namespace tf {

struct SetupScriptOutcome {
  bool failed = false;
  Json value;  // null when failed or when the output is not JSON
  /// Why the script failed ("Setup script '{file}' failed: {stderr}", timed
  /// out, did not start, wrote too much); empty when it did not fail or the
  /// run was cancelled.
  std::string error;
};

/// The script is killed with its process group after `timeout_secs`, which
/// counts as a failure.
SetupScriptOutcome run_setup_script(const std::string& file, ProcessRunner& runner, const CancelToken* cancel,
                                    uint64_t timeout_secs);

}  // namespace tf
