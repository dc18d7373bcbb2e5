// What `grade` and `merge` do once a whole class is graded (grade_reports:
// the curve, ids in order): print the summary table and, when asked, write
// the report folder (grades.csv, results.json, report.html, feedback/).
// One function, so that a merged class comes out exactly as a single run
// writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audit/audit_finding.h"
#include "report/test_suite.h"
#include "results/grading_policy.h"
#include "results/student_report.h"

namespace tf {

/// `graded` as grade_reports returns it. Prints the table and writes `out`
/// unless it is empty; `seed` is the string-hash seed the class ran with,
/// `audit` what the audit of the specifications left for the report.
/// Returns the exit status; errors go to stderr.
int publish_class(const std::vector<StudentReport>& graded, const TestSuite& suite, GradingCurve policy,
                  const std::string& out, std::optional<uint32_t> seed = std::nullopt,
                  const AuditNotes& audit = {});

}  // namespace tf
