// Builds reports for the results tests: `passed` passed cases followed by
// failed ones, all in one test result.
#pragma once

#include <cstdint>
#include <string>

#include "results/student_report.h"

namespace tf::fixtures {

inline StudentReport report_with(uint64_t passed, uint64_t total, std::string id = "alice") {
  StudentReport report;
  report.student_id = std::move(id);
  TestResult result{"spec", {}};
  for (uint64_t i = 0; i < total; ++i) {
    CaseResult c;
    c.case_name = "case" + std::to_string(i);
    c.status = i < passed ? TestStatus::kPassed : TestStatus::kFailed;
    result.cases.push_back(c);
  }
  report.test_results.push_back(result);
  return report;
}

}  // namespace tf::fixtures
