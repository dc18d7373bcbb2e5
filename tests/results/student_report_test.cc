#include "results/student_report.h"

#include <gtest/gtest.h>

#include "results/report_builder.h"

namespace tf {
namespace {

using fixtures::report_with;

TEST(TestStatus, Texts) {
  EXPECT_EQ(status_text(TestStatus::passed), "passed");
  EXPECT_EQ(status_text(TestStatus::failed), "failed");
  EXPECT_EQ(status_text(TestStatus::missing), "missing");
  EXPECT_EQ(status_text(TestStatus::error), "error");
  EXPECT_EQ(status_text(TestStatus::timeout), "timeout");
}

TEST(StudentReport, EmptyReportsCountNothing) {
  StudentReport no_results;
  StudentReport no_cases;
  no_cases.test_results = {TestResult{"a", {}}, TestResult{"b", {}}};
  for (const StudentReport& report : {no_results, no_cases}) {
    EXPECT_EQ(report.total_cases(), 0u);
    EXPECT_EQ(report.total_passed(), 0u);
    EXPECT_EQ(report.pass_rate(), 0.0);
  }
}

TEST(StudentReport, CountsAcrossTestResultsAndOnlyPassedCounts) {
  StudentReport report;
  auto with_status = [](TestStatus s) {
    CaseResult c;
    c.status = s;
    return c;
  };
  report.test_results = {
      TestResult{"one", {with_status(TestStatus::passed), with_status(TestStatus::failed)}},
      TestResult{"empty", {}},
      TestResult{"two",
                 {with_status(TestStatus::timeout), with_status(TestStatus::error),
                  with_status(TestStatus::missing), with_status(TestStatus::passed)}},
  };
  EXPECT_EQ(report.total_cases(), 6u);
  EXPECT_EQ(report.total_passed(), 2u);
}

TEST(StudentReport, PassRateDividesBeforeMultiplying) {
  // Multiplying first would give 33.333333333333336 and 66.66666666666667.
  EXPECT_EQ(report_with(1, 3).pass_rate(), 33.33333333333333);
  EXPECT_EQ(report_with(2, 3).pass_rate(), 66.66666666666666);
  EXPECT_EQ(report_with(3, 3).pass_rate(), 100.0);
  EXPECT_EQ(report_with(0, 3).pass_rate(), 0.0);
}

TEST(CaseResult, DefaultStatusIsNotAPass) { EXPECT_EQ(CaseResult{}.status, TestStatus::error); }

}  // namespace
}  // namespace tf
