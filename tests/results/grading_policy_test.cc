#include "results/grading_policy.h"

#include <gtest/gtest.h>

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
                             GradingCurve::kNone}) {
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
      {"strict", GradingCurve::kStrict}, {"none", GradingCurve::kNone}, {"Linear", std::nullopt},
      {"linear ", std::nullopt},         {"curved", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& [name, curve] : rows) {
    EXPECT_EQ(parse_grading_curve(name), curve) << "'" << name << "'";
    if (curve) {
      EXPECT_EQ(grading_curve_name(*curve), name);
    }
  }
  // The list that messages show and suggest from, in this order.
  EXPECT_EQ(std::vector<std::string_view>(grading_curve_names().begin(), grading_curve_names().end()),
            (std::vector<std::string_view>{"linear", "sqrt", "log", "strict", "none"}));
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
