#include "run/case_preparation.h"

#include "exec/scratch_directory.h"
#include "generate/case_expander.h"
#include "run/case_executor.h"

namespace tf {

ReferenceRunner reference_runner(const PythonExecutor& executor) {
  return [&executor](const std::string& reference, const TestSpec& bare,
                     const TestCase& test_case) -> std::optional<std::string> {
    std::vector<StudentFile> files{StudentFile{reference, "python"}};
    return execute_case(executor, files, bare, test_case, kReferenceTimeoutSecs).actual;
  };
}

std::vector<TestCase> prepare_cases(const TestSpec& spec, const ReferenceRunner& run_reference) {
  std::vector<TestCase> cases = expand_cases(spec.cases);
  for (TestCase& c : cases) resolve_oracle(spec, c, run_reference);
  return cases;
}

void prepare_specs(std::vector<TestSpec>& specs, const PythonExecutor& executor) {
  PythonExecutor own = executor;
  auto scratch = ScratchDirectory::create();
  if (scratch) own.work_dir = scratch->path();
  const ReferenceRunner runner = reference_runner(own);
  for (TestSpec& spec : specs) spec.cases = prepare_cases(spec, runner);
}

}  // namespace tf
