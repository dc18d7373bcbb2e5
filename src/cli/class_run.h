// ClassRun: one grading run as every grading subcommand does it: the core
// run over the submission folders with the tool's run options, a progress
// display on standard error, Ctrl-C stopping it, then the curve applied.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"
#include "cli/interrupt_signal.h"
#include "cli/run_options.h"
#include "discovery/submission_layout.h"
#include "report/test_suite.h"
#include "results/student_report.h"

namespace tf {

struct ClassRunRequest {
  std::vector<std::string> submissions;
  std::string tests;
  /// Only these students, when set.
  std::optional<std::set<std::string>> students;
  bool show_progress = true;
  SubmissionLayout layout = SubmissionLayout::kFlat;
};

struct ClassRun {
  /// Graded, sorted by student id; empty when interrupted.
  std::vector<StudentReport> reports;
  bool interrupted = false;
};

/// Errors are the core's (discovery, loading, an unknown student).
Expected<ClassRun> run_class(const ClassRunRequest& request, const RunOptions& options, const TestSuite& suite,
                             const InterruptSignal& interrupt);

}  // namespace tf
