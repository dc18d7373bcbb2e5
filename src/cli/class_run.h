// ClassRun: one grading run as every grading subcommand does it: first the
// audit of the teacher's inputs (the specifications, the interpreter, the
// submission folders holding anyone at all), whose errors stop the run
// unless --force; then the core run over the submission folders with the
// tool's run options, a progress display on standard error, Ctrl-C stopping
// it, then the curve applied.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "results/audit_finding.h"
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
  /// Audit the specifications and the interpreter first (AuditNotes); off
  /// where the caller has just audited them itself.
  bool audit = true;
  /// An empty class is an error (the submission folders hold nobody),
  /// unless `students` narrows the run (a shard may be empty).
  bool require_students = true;
};

struct ClassRun {
  /// Graded, sorted by student id; empty when interrupted.
  std::vector<StudentReport> reports;
  bool interrupted = false;
  /// What the audit found that did not stop the run.
  AuditNotes audit;
};

/// Prints the audit's findings on standard error and says whether the run
/// stops: errors stop it unless `force`. The error is the closing line.
Expected<AuditNotes> settle_audit(std::vector<AuditFinding> findings, bool force);

/// Errors are the audit's closing line (its findings are printed first),
/// "no submissions found ...", and the core's (discovery, loading, an
/// unknown student).
Expected<ClassRun> run_class(const ClassRunRequest& request, const RunOptions& options, const TestSuite& suite,
                             const InterruptSignal& interrupt);

}  // namespace tf
