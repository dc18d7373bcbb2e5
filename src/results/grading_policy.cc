#include "results/grading_policy.h"

#include <cmath>

namespace tf {
namespace {

// ln(101): the "log" curve divides by it so that a rate of 100 reaches the
// top of the curve.
constexpr double kLnOf101 = 4.61512051684126;

// The "strict" curve gives the bottom grade below this rate.
constexpr double kStrictThreshold = 80.0;

// Weights of the case grade and of the lint score when a lint score blends
// in. The lint weight is computed as 1 - 0.9 (0.09999999999999998) on
// purpose: grades must come out bit-for-bit the same on every run.
constexpr double kCaseWeight = 0.9;
constexpr double kLintWeight = 1.0 - kCaseWeight;

// The share of the points possible, scaled to the top grade. Multiplying
// first keeps whole-point shares exact (90 of 100 points is 90.0).
double points_grade(const StudentReport& report, double max_grade) {
  const double possible = report.max_points();
  if (!(possible > 0.0)) return 0.0;
  return report.points() * max_grade / possible;
}

// The grade along the policy's curve, before clamping. `curve` is resolved
// (never kAuto).
double curve_grade(const GradingPolicy& policy, GradingCurve curve, const StudentReport& report) {
  const double rate = report.pass_rate();
  const double min = policy.min_grade;
  const double max = policy.max_grade;
  const double span = max - min;
  switch (curve) {
    case GradingCurve::kLinear: return rate / 100.0 * span + min;
    case GradingCurve::kSqrt: return std::sqrt(rate) * (span / 10.0) + min;
    case GradingCurve::kLog: return std::log(rate + 1.0) / kLnOf101 * span + min;
    case GradingCurve::kStrict:
      if (rate >= 100.0) return max;
      if (rate < kStrictThreshold) return min;
      return (rate - kStrictThreshold) / 20.0 * span + min;
    case GradingCurve::kPoints: return points_grade(report, max);
    case GradingCurve::kNone:
    case GradingCurve::kAuto: break;
  }
  return rate;
}

// Clamps to [0, max_grade]. NaN stays NaN. The lower bound is applied last
// so that a negative max_grade yields 0 rather than a negative grade; a NaN
// max_grade compares false and imposes no upper bound.
double clamp_grade(double grade, double max_grade) {
  if (std::isnan(grade)) return grade;
  if (grade > max_grade) grade = max_grade;
  if (grade < 0.0) grade = 0.0;
  return grade;
}

double blend_lint(double grade, double lint_score, double max_grade) {
  double blended = grade * kCaseWeight + ((lint_score * kLintWeight) / 100.0) * max_grade;
  return clamp_grade(blended, max_grade);
}

double final_grade(const StudentReport& report, const GradingPolicy& policy, GradingCurve curve) {
  if (report.test_results.empty()) return 0.0;
  double grade = clamp_grade(curve_grade(policy, curve, report), policy.max_grade);
  if (report.lint_score) grade = blend_lint(grade, *report.lint_score, policy.max_grade);
  return grade;
}

}  // namespace

std::optional<GradingCurve> parse_grading_curve(std::string_view name) { return kCurveNames.parse(name); }

std::string_view grading_curve_name(GradingCurve curve) { return kCurveNames.name(curve); }

std::span<const std::string_view> grading_curve_names() { return kCurveNames.all(); }

GradingCurve resolve_grading_curve(GradingCurve curve, std::span<const StudentReport> reports) {
  if (curve != GradingCurve::kAuto) return curve;
  for (const StudentReport& report : reports) {
    if (report.declares_points()) return GradingCurve::kPoints;
  }
  return GradingCurve::kLinear;
}

void apply_grading(std::span<StudentReport> reports, const GradingPolicy& policy) {
  const GradingCurve curve = resolve_grading_curve(policy.curve, reports);
  for (StudentReport& report : reports) report.final_grade = final_grade(report, policy, curve);
}

}  // namespace tf
