// FreshInterpreter: the default way to run a student's cases, a new
// interpreter for every case (PythonExecutor::run_fresh). Nothing passes
// from one case to the next but the files a case leaves in the student's
// scratch directory when there is no jail (a jailed child gets a scratch of
// its own).
//
// Thread safety: as its executor; holds nothing that changes.
#pragma once

#include "interpreter/python_executor.h"
#include "interpreter/student_interpreter.h"

namespace tf {

class FreshInterpreter final : public StudentInterpreter {
 public:
  /// Runs the cases with a copy of `executor` (its own interpreter unset).
  explicit FreshInterpreter(const PythonExecutor& executor);

  std::optional<ChildRunOutcome> run(const Command& cmd, uint64_t timeout_secs,
                                     const std::vector<std::string>& visible) override;

 private:
  PythonExecutor executor_;
};

}  // namespace tf
