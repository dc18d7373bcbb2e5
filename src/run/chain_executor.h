// The chain path: all setup steps and cases of one specification run in a
// single sandboxed child (the chain harness), so cases can share live
// Python objects built by setup steps, teacher modules and in-process
// checker functions. execute_chain hands the child the chain payload
// (interpreter/harness_text.h), runs it under the default timeout for the whole
// chain, and parse_chain_results turns its one line of JSON into one
// CaseResult per case, matched by position. The host judges every case but
// those a teacher's in-process checker judges inside the child.
//
// Never fails; thread safety as case execution (stateless).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/student_file.h"
#include "interpreter/python_executor.h"
#include "results/case_result.h"
#include "spec/test_spec.h"

namespace tf {

/// With `traceback`, what a case or setup step raised shows its traceback
/// in the failure's details, as execute_case does.
std::vector<CaseResult> execute_chain(const PythonExecutor& executor, const std::vector<StudentFile>& files,
                                      const TestSpec& spec, const std::vector<TestCase>& cases,
                                      uint64_t default_timeout, bool traceback = false);

/// One CaseResult per case from the chain child's answer. The child's
/// verdict ("checked") is taken only for a case with an in-process checker
/// (in_process_checker); every other value is judged here by the case's
/// checker, as on the single-call path.
std::vector<CaseResult> parse_chain_results(const PythonExecutor& executor, std::string_view output,
                                            const TestSpec& spec, const std::vector<TestCase>& cases,
                                            uint64_t elapsed_ms);

}  // namespace tf
