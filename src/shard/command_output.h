// command_output: runs a program with an argument vector (never through a
// shell, so no argument is ever re-parsed), waits for it and returns what
// it printed on standard output. Its standard error goes to ours, so the
// program's own complaints reach the user. Used to submit jobs with
// sbatch; blocks the calling thread until the program exits.
#pragma once

#include <string>
#include <vector>

#include "base/expected.h"

namespace tf {

/// `argv[0]` is looked up on PATH. Errors: the program could not be
/// started, or it exited with a status other than 0 or was killed
/// ("sbatch exited with status 1").
Expected<std::string> command_output(const std::vector<std::string>& argv);

}  // namespace tf
