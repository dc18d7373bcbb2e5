// run_grading: the whole run behind the module's `run` and `grade`:
// discovery, the tests directory, the interpreter, then every student
// against every specification. grade_reports applies a grading curve and
// orders the reports by student id.
//
// Thread safety: blocks its caller for the whole run; `interrupted` is
// polled on the calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/expected.h"
#include "results/student_report.h"

namespace tf {

struct GradingRunResult {
  std::map<std::string, StudentReport> reports;
  bool interrupted = false;  // the caller asked to stop: reports are empty
};

/// Errors are the texts of discovery and specification loading errors.
Expected<GradingRunResult> run_grading(const std::vector<std::string>& submissions, const std::string& tests,
                                       uint64_t default_timeout, const std::string& python,
                                       const std::function<bool()>& interrupted);

/// Grades every report with the named curve over 60 to 100 and returns them
/// sorted by student id.
std::vector<StudentReport> grade_reports(std::map<std::string, StudentReport> reports, const std::string& policy);

}  // namespace tf
