// resolve_oracle: completes a generated case with its expected outcome. The
// parametrized case it came from (the first case of the specification with
// a `parametrize` table whose name prefixes the case's name) names an
// oracle: a reference solution run on the same arguments, a Rhai expression
// over the arguments bound to the sorted parameter names, or a built-in
// check method replacing the case's own. Only the first of these that is
// given acts. Never fails: a reference or expression that cannot produce a
// value leaves the case as described in oracle.cc.
//
// Thread safety: runs on the student's worker thread; everything it builds
// (reference child, script engine) is per call.
#pragma once

#include "exec/python_executor.h"
#include "spec/test_spec.h"

namespace tf {

void resolve_oracle(const PythonExecutor& executor, const TestSpec& spec, TestCase& test_case);

}  // namespace tf
