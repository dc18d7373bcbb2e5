// Exit statuses of the program: 0 when the work was done (students failing
// cases included), 1 when the teacher's input (arguments, specifications,
// folders, the interpreter) is wrong or the run would grade nobody, 2 when
// the work was done but its results could not be written, 128 + the
// signal number when interrupted (130 for Ctrl-C, see InterruptSignal).
#pragma once

#include <string_view>

namespace tf {

constexpr int kExitSuccess = 0;
constexpr int kExitInputError = 1;
constexpr int kExitOutputError = 2;

/// Prints "tallyforge: error: {message}" on standard error and returns
/// kExitInputError, the status of a run stopped by the teacher's input.
int fail(std::string_view message);

/// Prints "tallyforge: error: {message}" on standard error and returns
/// kExitOutputError, the status of a run whose results could not be
/// written.
int fail_output(std::string_view message);

}  // namespace tf
