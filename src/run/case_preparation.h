// Case preparation: a specification's cases as they run, expanded from
// their parametrized cases and completed by the oracle (reference solution,
// Rhai expression or check method).
//
// A grading run prepares every specification once, before any student code
// runs (prepare_specs): the reference solution runs once per generated case
// in a scratch directory of its own, and every student is judged against
// the same expected values, which no student's code can change. Prepared
// specifications hold only concrete cases, so preparing them again (as a
// student task does) changes nothing and runs nothing.
//
// Thread safety: stateless; the runner is called on the caller's thread.
#pragma once

#include <vector>

#include "exec/python_executor.h"
#include "generate/oracle.h"
#include "spec/test_spec.h"

namespace tf {

/// The reference solution's time limit, independent of any case timeout.
inline constexpr uint64_t kReferenceTimeoutSecs = 10;

/// Runs a reference solution like a student's file through `executor`.
ReferenceRunner reference_runner(const PythonExecutor& executor);

/// The concrete cases of `spec`, in expansion order, each completed by its
/// oracle.
std::vector<TestCase> prepare_cases(const TestSpec& spec, const ReferenceRunner& run_reference);

/// Replaces every specification's cases by its prepared cases. The
/// reference runs in a scratch directory made for the purpose (the host's
/// working directory only when none can be made).
void prepare_specs(std::vector<TestSpec>& specs, const PythonExecutor& executor);

}  // namespace tf
