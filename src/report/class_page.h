// report.html: the class at a glance, for the teacher. A histogram of
// grades and the pass rate of every specification as inline SVG, the cases
// the class found hardest, the files and functions found by a similar
// name (per specification and per student, with a warning at the top for a
// specification whose name most of the class missed), and one row per
// student linking to that student's feedback page (feedback/<file>.html
// beside it).
#pragma once

#include <string>
#include <vector>

#include "results/audit_finding.h"
#include "report/class_results.h"
#include "report/svg_chart.h"

namespace tf {

/// Grade bins of 5 points up to 100, the last bin including 100, from the
/// lowest multiple of 10 at or under the lowest grade; the curves whose
/// bottom is 60 ("linear", "sqrt", "log", "strict") start at 60 at the
/// latest, so their usual range always shows.
std::vector<HistogramBin> grade_histogram(const std::vector<StudentRow>& students, GradingCurve curve);

/// `audit` is shown at the top: a run graded with --force despite errors
/// says so, and every warning of the audit is listed.
std::string class_page(const ClassResults& results, const AuditNotes& audit = {});

}  // namespace tf
