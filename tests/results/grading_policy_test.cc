#include "results/grading_policy.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "results/report_builder.h"

namespace tf {
namespace {

using fixtures::report_with;

struct GradeRow {
  GradingCurve curve;
  double min_grade;
  double max_grade;
  uint64_t passed;
  uint64_t total;
  std::optional<double> lint;
  double grade;
};

double graded(const GradeRow& row) {
  std::vector<StudentReport> reports{report_with(row.passed, row.total)};
  reports[0].lint_score = row.lint;
  apply_grading(reports, GradingPolicy{row.curve, row.min_grade, row.max_grade});
  return reports[0].final_grade.value();
}

TEST(ApplyGrading, CurvesClampsAndLintBlending) {
  const GradeRow rows[] = {
      {GradingCurve::kLinear, 60, 100, 0, 10, {}, 60.0},
      {GradingCurve::kLinear, 60, 100, 5, 10, {}, 80.0},
      {GradingCurve::kLinear, 60, 100, 10, 10, {}, 100.0},
      {GradingCurve::kSqrt, 60, 100, 25, 100, {}, 80.0},
      {GradingCurve::kSqrt, 60, 100, 1, 2, {}, 88.2842712474619},
      {GradingCurve::kLog, 60, 100, 0, 4, {}, 60.0},
      {GradingCurve::kLog, 60, 100, 1, 2, {}, 94.0777721264397},
      {GradingCurve::kLog, 60, 100, 4, 4, {}, 100.0},
      {GradingCurve::kStrict, 60, 100, 799, 1000, {}, 60.0},
      {GradingCurve::kStrict, 60, 100, 8, 10, {}, 60.0},
      {GradingCurve::kStrict, 60, 100, 9, 10, {}, 80.0},
      {GradingCurve::kStrict, 60, 100, 10, 10, {}, 100.0},
      {GradingCurve::kNone, 60, 100, 7, 10, {}, 70.0},
      // A report whose specs produced no cases is graded with rate 0.
      {GradingCurve::kLinear, 60, 100, 0, 0, {}, 60.0},
      // The lower bound is 0, not min_grade.
      {GradingCurve::kNone, 60, 100, 3, 10, {}, 30.0},
      {GradingCurve::kLinear, -20, 100, 0, 10, {}, 0.0},
      // The upper bound is max_grade.
      {GradingCurve::kNone, 0, 50, 10, 10, {}, 50.0},
      {GradingCurve::kLinear, 60, 100, 10, 10, 50.0, 95.0},
      {GradingCurve::kLinear, 60, 100, 10, 10, 0.0, 90.0},
      // The lint weight is 1 - 0.9, not 0.1, and the operations keep their
      // order: these rows come out differently otherwise.
      {GradingCurve::kLinear, 60, 100, 0, 10, 57.0, 59.699999999999996},
      {GradingCurve::kLinear, 60, 100, 0, 10, 78.0, 61.8},
      {GradingCurve::kLinear, 60, 100, 10, 10, 69.0, 96.9},
      // The curve grade is clamped before the lint blends in: 50 * 0.9.
      {GradingCurve::kNone, 0, 50, 10, 10, 0.0, 45.0},
      // The blend is clamped too.
      {GradingCurve::kNone, 0, 100, 10, 10, 1000.0, 100.0},
      {GradingCurve::kNone, 0, 100, 0, 10, -1000.0, 0.0},
      // A negative max_grade leaves only the lower bound.
      {GradingCurve::kLinear, 60, -10, 5, 10, {}, 0.0},
      {GradingCurve::kNone, 0, -10, 5, 10, 100.0, 0.0},
  };
  for (const GradeRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << grading_curve_name(row.curve) << " " << row.min_grade << ".."
                                    << row.max_grade << " " << row.passed << "/" << row.total << " lint "
                                    << row.lint.value_or(-1));
    EXPECT_EQ(graded(row), row.grade);
  }
}

TEST(ApplyGrading, ReportWithoutTestResultsGetsZeroUnderEveryPolicy) {
  for (GradingCurve curve : {GradingCurve::kLinear, GradingCurve::kSqrt, GradingCurve::kLog, GradingCurve::kStrict,
                             GradingCurve::kNone, GradingCurve::kPoints, GradingCurve::kAuto}) {
    StudentReport report;
    report.lint_score = 100.0;
    std::vector<StudentReport> reports{report};
    apply_grading(reports, GradingPolicy{curve, 60.0, 100.0});
    EXPECT_EQ(reports[0].final_grade, 0.0) << grading_curve_name(curve);
  }
}

TEST(GradingCurve, NamesAreComparedExactly) {
  const std::pair<const char*, std::optional<GradingCurve>> rows[] = {
      {"linear", GradingCurve::kLinear}, {"sqrt", GradingCurve::kSqrt}, {"log", GradingCurve::kLog},
      {"strict", GradingCurve::kStrict}, {"none", GradingCurve::kNone}, {"points", GradingCurve::kPoints},
      {"auto", GradingCurve::kAuto},     {"Linear", std::nullopt},      {"linear ", std::nullopt},
      {"curved", std::nullopt},          {"", std::nullopt},
  };
  for (const auto& [name, curve] : rows) {
    EXPECT_EQ(parse_grading_curve(name), curve) << "'" << name << "'";
    if (curve) {
      EXPECT_EQ(grading_curve_name(*curve), name);
    }
  }
  // The list that messages show and suggest from, in this order.
  EXPECT_EQ(std::vector<std::string_view>(grading_curve_names().begin(), grading_curve_names().end()),
            (std::vector<std::string_view>{"linear", "sqrt", "log", "strict", "none", "points", "auto"}));
}

// Three specifications worth 10, 20 and 70 points; `passed` says which of
// them the student passed whole (each has two cases sharing its points).
StudentReport scored_report(std::array<bool, 3> passed, bool declared = true) {
  StudentReport report;
  report.student_id = "ana";
  const double worth[] = {10, 20, 70};
  for (size_t s = 0; s < 3; ++s) {
    StudentReport one = report_with(passed[s] ? 2 : 0, 2);
    TestResult result = one.test_results[0];
    result.case_points = {worth[s] / 2, worth[s] / 2};
    result.declares_points = declared;
    report.test_results.push_back(result);
  }
  return report;
}

double graded_as(StudentReport report, GradingCurve curve, std::optional<double> lint = std::nullopt) {
  report.lint_score = lint;
  std::vector<StudentReport> reports{report};
  apply_grading(reports, GradingPolicy{curve, 60.0, 100.0});
  return reports[0].final_grade.value();
}

TEST(ApplyGrading, PointsGradeIsTheShareOfPointsEarned) {
  // Nothing of the 10, all of the 20 and the 70: 90 of 100 points.
  EXPECT_EQ(graded_as(scored_report({false, true, true}), GradingCurve::kPoints), 90.0);
  // "auto" grades by points when a specification declares them.
  EXPECT_EQ(graded_as(scored_report({false, true, true}), GradingCurve::kAuto), 90.0);
  EXPECT_EQ(graded_as(scored_report({true, false, false}), GradingCurve::kAuto), 10.0);
  // An empty file passes nothing: 0, not the bottom of a curve.
  EXPECT_EQ(graded_as(scored_report({false, false, false}), GradingCurve::kAuto), 0.0);
  // Lint blends in as with every curve: 90 * 0.9 + 5.
  EXPECT_EQ(graded_as(scored_report({false, true, true}), GradingCurve::kPoints, 50.0), 86.0);
  // A curve chosen by name keeps working: 4 of 6 cases along "linear".
  EXPECT_NEAR(graded_as(scored_report({false, true, true}), GradingCurve::kLinear), 60 + 40 * 4.0 / 6, 1e-9);
  EXPECT_EQ(graded_as(scored_report({false, false, false}), GradingCurve::kLinear), 60.0);
  // Without declared points "auto" is "linear" (an empty file keeps 60).
  EXPECT_EQ(graded_as(scored_report({false, false, false}, /*declared=*/false), GradingCurve::kAuto), 60.0);
  // Unscored cases are worth one point each; nothing possible gives 0.
  EXPECT_EQ(graded_as(report_with(3, 4), GradingCurve::kPoints), 75.0);
  EXPECT_EQ(graded_as(report_with(0, 0), GradingCurve::kPoints), 0.0);
}

TEST(ApplyGrading, AutoIsDecidedForTheWholeClass) {
  // One report declares points (the other's cases were never scored): the
  // class is graded by points, the same curve for everyone.
  std::vector<StudentReport> reports{scored_report({true, true, false}), report_with(1, 2, "bob")};
  EXPECT_EQ(resolve_grading_curve(GradingCurve::kAuto, reports), GradingCurve::kPoints);
  apply_grading(reports, GradingPolicy{GradingCurve::kAuto, 60.0, 100.0});
  EXPECT_EQ(reports[0].final_grade, 30.0);
  EXPECT_EQ(reports[1].final_grade, 50.0);
  reports.erase(reports.begin());
  EXPECT_EQ(resolve_grading_curve(GradingCurve::kAuto, reports), GradingCurve::kLinear);
  EXPECT_EQ(resolve_grading_curve(GradingCurve::kSqrt, reports), GradingCurve::kSqrt);
}

TEST(ApplyGrading, GradesEveryReportAndChangesNothingElse) {
  std::vector<StudentReport> reports{report_with(1, 2, "bob"), report_with(2, 2, "alice")};
  reports[0].lint_score = 40.0;
  reports[0].backend_name = "python";
  reports[1].final_grade = 12.0;  // an earlier grade is replaced
  apply_grading(reports, GradingPolicy{GradingCurve::kLinear, 60.0, 100.0});

  EXPECT_EQ(reports[0].student_id, "bob");
  EXPECT_EQ(reports[0].final_grade, 76.0);  // 80 blended with lint 40
  EXPECT_EQ(reports[0].lint_score, 40.0);
  EXPECT_EQ(reports[0].backend_name, "python");
  EXPECT_EQ(reports[0].test_results[0].cases.size(), 2u);
  EXPECT_EQ(reports[1].student_id, "alice");
  EXPECT_EQ(reports[1].final_grade, 100.0);
  EXPECT_EQ(reports[1].lint_score, std::nullopt);
}

TEST(ApplyGrading, NanMaxGradeDoesNotCrash) {
  const double nan = std::nan("");
  std::vector<StudentReport> reports{report_with(7, 10), report_with(7, 10)};
  reports[1].lint_score = 50.0;
  apply_grading(std::span(reports).first(1), GradingPolicy{GradingCurve::kNone, 0.0, nan});
  apply_grading(std::span(reports).last(1), GradingPolicy{GradingCurve::kLinear, 0.0, nan});
  EXPECT_EQ(reports[0].final_grade, 70.0);  // no upper bound
  EXPECT_TRUE(std::isnan(reports[1].final_grade.value()));
}

}  // namespace
}  // namespace tf
