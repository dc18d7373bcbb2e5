/*
 * Computes the totals of a student's report from its cases. Points are summed per test result and
 * then over the report, with case_worth as the one place that decides what a case counts for.
 * Nothing is cached, so each call walks the cases again and reflects their current state.
 */
#include "results/student_report.h"

namespace tf {

namespace {

// The worth of case `index` of `result`: its recorded points, or one point
// when the cases were not scored.
double case_worth(const TestResult& result, size_t index) {
  // The lengths must match exactly: two recorded points for three cases are ignored altogether,
  // and each case counts 1.0.
  return result.case_points.size() == result.cases.size() ? result.case_points[index] : 1.0;
}

}  // namespace

std::string LintWarning::text() const {
  return file + (line ? ":" + std::to_string(*line) : "") + ": " + message;
}

double TestResult::points() const {
  double total = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // No partial credit: a case with any other status adds nothing here but still counts in
    // max_points.
    if (cases[i].status == TestStatus::kPassed) total += case_worth(*this, i);
  }
  return total;
}

double TestResult::max_points() const {
  double total = 0;
  for (size_t i = 0; i < cases.size(); ++i) total += case_worth(*this, i);
  return total;
}

uint64_t StudentReport::total_cases() const {
  uint64_t total = 0;
  for (const TestResult& result : test_results) total += result.cases.size();
  return total;
}

uint64_t StudentReport::total_passed() const {
  uint64_t passed = 0;
  for (const TestResult& result : test_results) {
    for (const CaseResult& c : result.cases) {
      if (c.status == TestStatus::kPassed) ++passed;
    }
  }
  return passed;
}

double StudentReport::pass_rate() const {
  uint64_t total = total_cases();
  // Keeps a report without cases from dividing zero by zero.
  if (total == 0) return 0.0;
  double fraction = static_cast<double>(total_passed()) / static_cast<double>(total);
  return fraction * 100.0;
}

double StudentReport::points() const {
  double total = 0;
  for (const TestResult& result : test_results) total += result.points();
  return total;
}

double StudentReport::max_points() const {
  double total = 0;
  for (const TestResult& result : test_results) total += result.max_points();
  return total;
}

bool StudentReport::declares_points() const {
  for (const TestResult& result : test_results) {
    if (result.declares_points) return true;
  }
  return false;
}

}  // namespace tf
