/*
 * Checks how a StudentReport counts its cases over its test results and turns the counts into a
 * percentage. Reports come from report_with, which makes one test result with the passed cases
 * first, or are built by hand where statuses or several results matter. The status texts and the
 * status of a fresh CaseResult are pinned as well.
 */
#include "results/student_report.h"

#include <gtest/gtest.h>

#include "results/report_builder.h"

namespace tf {
namespace {

using fixtures::report_with;

TEST(TestStatus, Texts) {
  EXPECT_EQ(status_text(TestStatus::kPassed), "passed");
  EXPECT_EQ(status_text(TestStatus::kFailed), "failed");
  EXPECT_EQ(status_text(TestStatus::kMissing), "missing");
  EXPECT_EQ(status_text(TestStatus::kError), "error");
  EXPECT_EQ(status_text(TestStatus::kTimeout), "timeout");
}

// With no cases the rate is 0.0; a plain 0 / 0 would give NaN, which equals nothing.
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
      TestResult{"one", {with_status(TestStatus::kPassed), with_status(TestStatus::kFailed)}},
      TestResult{"empty", {}},
      TestResult{"two",
                 {with_status(TestStatus::kTimeout), with_status(TestStatus::kError),
                  with_status(TestStatus::kMissing), with_status(TestStatus::kPassed)}},
  };
  // 2 + 0 + 4 cases, of which the first and the last passed.
  EXPECT_EQ(report.total_cases(), 6u);
  EXPECT_EQ(report.total_passed(), 2u);
}

// EXPECT_EQ compares doubles exactly, so the order of the two operations shows.
TEST(StudentReport, PassRateDividesBeforeMultiplying) {
  // Multiplying first would give 33.333333333333336 and 66.66666666666667.
  EXPECT_EQ(report_with(1, 3).pass_rate(), 33.33333333333333);
  EXPECT_EQ(report_with(2, 3).pass_rate(), 66.66666666666666);
  EXPECT_EQ(report_with(3, 3).pass_rate(), 100.0);
  EXPECT_EQ(report_with(0, 3).pass_rate(), 0.0);
}

// A case whose status was never set must not raise the pass count.
TEST(CaseResult, DefaultStatusIsNotAPass) { EXPECT_EQ(CaseResult{}.status, TestStatus::kError); }

}  // namespace
}  // namespace tf
