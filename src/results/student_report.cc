#include "results/student_report.h"

namespace tf {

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
  if (total == 0) return 0.0;
  double fraction = static_cast<double>(total_passed()) / static_cast<double>(total);
  return fraction * 100.0;
}

}  // namespace tf
