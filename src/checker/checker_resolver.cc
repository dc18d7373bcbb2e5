#include "checker/checker_resolver.h"

#include "checker/builtin_checkers.h"
#include "checker/python_checker.h"
#include "checker/rhai_checker.h"

namespace tf {

CheckerPtr resolve_checker(const PythonExecutor& executor, const TestCase& test_case) {
  if (!test_case.check) return std::make_unique<ExactChecker>();
  if (test_case.check->is_name()) {
    CheckerPtr builtin = resolve_builtin(test_case.check->name(), std::nullopt);
    return builtin ? std::move(builtin) : std::make_unique<ExactChecker>();
  }
  const CheckSpec& spec = test_case.check->spec();
  if (spec.builtin) {
    if (CheckerPtr builtin = resolve_builtin(*spec.builtin, spec.tolerance)) return builtin;
  }
  if (spec.rhai) return std::make_unique<RhaiChecker>(*spec.rhai);
  if (spec.python) {
    return std::make_unique<PythonChecker>(PythonChecker(*spec.python)
                                               .with_python_cmd(executor.python_path)
                                               .with_runner(*executor.runner, executor.cancel));
  }
  return std::make_unique<ExactChecker>();
}

}  // namespace tf
