/*
 * Runs each case through run_fresh on a private copy of the executor.
 */
#include "interpreter/fresh_interpreter.h"

namespace tf {

FreshInterpreter::FreshInterpreter(const PythonExecutor& executor) : executor_(executor) {
  // Only the copy loses its interpreter; the caller's executor keeps its own.
  executor_.interpreter.reset();
}

std::optional<ChildRunOutcome> FreshInterpreter::run(const Command& cmd, uint64_t timeout_secs,
                                                     const std::vector<std::string>& visible) {
  return executor_.run_fresh(cmd, timeout_secs, visible);
}

}  // namespace tf
