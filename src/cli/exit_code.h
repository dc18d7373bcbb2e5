// Exit statuses of the program: 0 when the work was done (students failing
// cases included), 1 when the teacher's input (arguments, specifications,
// folders) is wrong, 128 + the signal number when interrupted (130 for
// Ctrl-C, see InterruptSignal).
#pragma once

namespace tf {

constexpr int kExitSuccess = 0;
constexpr int kExitInputError = 1;

}  // namespace tf
