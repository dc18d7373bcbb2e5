// A guard against native stack exhaustion.
//
// Rhai's nesting and call-depth limits already bound the recursion of the
// parser and the evaluator; this check is the safety net under them (and
// under recursive walks of deeply nested runtime values, which no limit
// bounds). Recursive functions call `stack_exhausted()` and fail with
// Rhai's "Stack overflow" when less than a reserve of the current thread's
// stack is left. Thread-safe: each thread measures its own stack.
#pragma once

#include <cstdint>

namespace tf::rhai {

/// True when the current thread is close to the end of its stack.
bool stack_exhausted();

/// The address below which the current thread's stack counts as
/// exhausted (0 when unknown), for callers that check often.
uintptr_t stack_limit();

inline bool stack_below(uintptr_t limit) {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

}  // namespace tf::rhai
