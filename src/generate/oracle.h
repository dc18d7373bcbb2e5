// resolve_oracle: completes a generated case with its expected outcome. The
// parametrized case it came from (the first case of the specification with
// a `parametrize` table whose name prefixes the case's name) names an
// oracle: a reference solution run on the same arguments, a Rhai expression
// over the arguments bound to the sorted parameter names, or a built-in
// check method replacing the case's own. Only the first of these that is
// given acts. Never fails: a reference or expression that cannot produce a
// value leaves the case as described in oracle.cc.
//
// Running the reference solution is left to the caller (the runner of
// student code), handed in as a ReferenceRunner.
//
// Thread safety: everything it builds (script engine) is per call; the
// runner's own contract applies to it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "spec/test_spec.h"

namespace tf {

/// Runs the reference file on one case under `bare_spec` (the
/// specification's meta without vars) and returns the JSON text of what it
/// returned, or nullopt when it gave no value (it raised, crashed, timed out).
using ReferenceRunner =
    std::function<std::optional<std::string>(const std::string& reference, const TestSpec& bare_spec,
                                             const TestCase& test_case)>;

/// What resolve_oracle did to a case.
enum class OracleOutcome {
  kNone,       // the case has no oracle
  kCompleted,  // the oracle gave the expected value (or the check method)
  kFailed,     // the oracle gave no usable value: the case is as described above
};

OracleOutcome resolve_oracle(const TestSpec& spec, TestCase& test_case, const ReferenceRunner& run_reference);

}  // namespace tf
