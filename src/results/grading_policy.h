// Grading: turns each report's pass rate (and lint score, when there is one)
// into a final grade along a named curve. `grade` grades with the curve the
// caller names between 60.0 and 100.0. Runs on the calling thread after a
// run has finished; nothing else may touch the reports meanwhile.
#pragma once

#include <span>
#include <string>

#include "results/student_report.h"

namespace tf {

/// A named curve between a lowest and a highest grade. Curve names are
/// "linear", "sqrt", "log", "strict" and "none"; they are compared exactly
/// and any other name behaves like "none" (the pass rate itself).
struct TemplatePolicy {
  std::string name;
  /// Grade at the bottom of the curve.
  double min_grade = 0.0;
  /// Grade at the top of the curve, and the upper bound of every grade.
  double max_grade = 0.0;
};

/// Template policies are the only kind of grading policy.
using GradingPolicy = TemplatePolicy;

/// Sets `final_grade` on every report and changes nothing else.
///
/// A report without test results gets 0.0. Otherwise the curve maps the
/// pass rate to a grade, clamped to [0, max_grade]; a lint score L then
/// blends in as clamp(g * 0.9 + (L * 0.1 / 100) * max_grade).
///
/// A negative `max_grade` leaves no room above the lower bound, so every
/// graded report gets 0.0. A NaN `max_grade` sets no upper bound; the
/// curves and the lint blend that use it then give NaN.
void apply_grading(std::span<StudentReport> reports, const GradingPolicy& policy);

}  // namespace tf
