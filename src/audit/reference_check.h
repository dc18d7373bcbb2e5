// The teacher's reference solution graded as a student, as `tallyforge
// check --reference` and the module's check(tests, reference) do: every
// case it does not pass (its fixed cases and the generated ones alike) is
// an error, since students would be graded against the same expectations.
//
// reference_failures turns the reference's report into those errors;
// check_reference stages the reference (a file or a folder, whatever its
// files are called) and runs it through the ordinary grading run.
//
// Thread safety: check_reference blocks its caller for the whole run; both
// are otherwise stateless.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "results/audit_finding.h"
#include "base/expected.h"
#include "report/test_suite.h"
#include "results/student_report.h"
#include "run/grading_run.h"

namespace tf {

/// The student id the reference solution is graded under.
inline constexpr const char* kReferenceId = "reference";

/// One error per case of `report` that did not pass, in order:
/// "reference fails case `c` of 01_add.toml: <the failure's gist>".
std::vector<AuditFinding> reference_failures(const StudentReport& report, const TestSuite& suite);

/// Grades `reference` as the one student of a run with `options` (whose
/// submissions and layout are replaced) and returns reference_failures of
/// its report; an error when it holds no source file or the run cannot
/// start. Sets `interrupted` (and returns no finding) when
/// `options.interrupted` asked to stop.
Expected<std::vector<AuditFinding>> check_reference(const std::string& reference, const TestSuite& suite,
                                                    GradingOptions options, bool& interrupted);

}  // namespace tf
