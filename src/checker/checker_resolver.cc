/*
 * Picks the checker for one case by testing the possible sources in a fixed order and returning at
 * the first that is set, so a table with both builtin and rhai uses the builtin.
 */
#include "checker/checker_resolver.h"

#include "checker/builtin_checkers.h"
#include "checker/python_checker.h"
#include "checker/rhai_checker.h"

namespace tf {

CheckerPtr resolve_checker(const PythonExecutor& executor, const TestCase& test_case) {
  if (!test_case.check) return std::make_unique<ExactChecker>();
  if (test_case.check->is_name()) return resolve_builtin(test_case.check->builtin(), std::nullopt);
  const CheckSpec& spec = test_case.check->spec();
  if (spec.builtin) return resolve_builtin(*spec.builtin, spec.tolerance);
  if (spec.rhai) return std::make_unique<RhaiChecker>(*spec.rhai);
  if (spec.python) {
    // The runner is dereferenced, so it must be set; the checker keeps its address and the cancel
    // pointer.
    return std::make_unique<PythonChecker>(PythonChecker(*spec.python)
                                               .with_python_cmd(executor.python_path)
                                               .with_runner(*executor.runner, executor.cancel));
  }
  return std::make_unique<ExactChecker>();
}

}  // namespace tf
