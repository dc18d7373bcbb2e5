// Grading: turns each report's pass rate, or its points when the
// specifications declare points, (and lint score, when there is one) into a
// final grade along a curve. The curve's name is read once where it enters
// (an option, an argument, a partial result) and travels as a
// GradingCurve; "auto", the default, becomes "points" for a class whose
// specifications declare points and "linear" otherwise. Runs on the calling
// thread after a run has finished; nothing else may touch the reports
// meanwhile.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/enum_names.h"
#include "results/student_report.h"

namespace tf {

/// The curves from pass rate to grade.
enum class GradingCurve {
  kLinear,  // proportional to the pass rate
  kSqrt,    // the square root of the pass rate: generous to low rates
  kLog,     // logarithmic: more generous still
  kStrict,  // the bottom grade below 80%, linear above
  kNone,    // the pass rate itself
  kPoints,  // points earned over points possible, scaled to the top grade
  kAuto,    // kPoints when any specification declares points, else kLinear
};

/// The curves' names, in enumerator order.
inline constexpr EnumNames<GradingCurve, 7> kCurveNames{{"linear", "sqrt", "log", "strict", "none", "points", "auto"}};

/// The curve a name gives ("linear", "sqrt", "log", "strict", "none",
/// "points", "auto"), compared exactly; nullopt for any other name.
std::optional<GradingCurve> parse_grading_curve(std::string_view name);

/// The curve's name, as parse_grading_curve reads it.
std::string_view grading_curve_name(GradingCurve curve);

/// Every curve's name, in enumerator order: for messages that list them
/// and for suggesting the nearest one.
std::span<const std::string_view> grading_curve_names();

/// The curve `curve` stands for over `reports`: kAuto becomes kPoints when
/// any report's specifications declare points and kLinear otherwise; every
/// other curve stands for itself.
GradingCurve resolve_grading_curve(GradingCurve curve, std::span<const StudentReport> reports);

/// A curve between a lowest and a highest grade.
struct TemplatePolicy {
  GradingCurve curve = GradingCurve::kNone;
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
/// pass rate to a grade (kPoints: points earned * max_grade / points
/// possible, 0 when nothing is possible; min_grade plays no part), clamped
/// to [0, max_grade]; a lint score L then blends in as
/// clamp(g * 0.9 + (L * 0.1 / 100) * max_grade). kAuto is resolved over
/// the whole span first (resolve_grading_curve).
///
/// A negative `max_grade` leaves no room above the lower bound, so every
/// graded report gets 0.0. A NaN `max_grade` sets no upper bound; the
/// curves and the lint blend that use it then give NaN.
void apply_grading(std::span<StudentReport> reports, const GradingPolicy& policy);

}  // namespace tf
