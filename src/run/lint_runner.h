// run_lint: runs a specification's lint command once on a student's file
// and turns its standard output into a score from 0 to 100. The lint tool is
// the teacher's own program: it runs with the host's environment and
// directory, no sandbox and no time limit, but it stops (and is reaped)
// when the run is cancelled. Never fails: every problem gives a score.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "exec/cancel_token.h"
#include "exec/process_runner.h"
#include "spec/test_spec.h"

namespace tf {

/// The command is killed with its process group after `timeout_secs`; a
/// killed command, like one that cannot start, counts as a lint tool that
/// failed to run. A file that is not a regular file (a FIFO, a device, a
/// symbolic link) is never handed to the command: that too counts as a
/// failed run.
double run_lint(const LintConfig& config, const std::filesystem::path& file, ProcessRunner& runner,
                const CancelToken* cancel, uint64_t timeout_secs);

/// Warnings in a lint tool's output: the length of a JSON array making up
/// the whole output, else the number of non-blank lines.
uint64_t count_warnings(std::string_view output);

/// The score for `warnings` out of `max_warnings`.
double lint_score(uint64_t warnings, uint64_t max_warnings);

}  // namespace tf
