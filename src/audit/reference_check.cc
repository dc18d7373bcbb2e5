/*
 * Sends the reference through the ordinary grading run and turns its results into audit errors.
 * check_reference stages the files, points its own copy of the options at the staging folder, and
 * passes each report to reference_failures.
 */
#include "audit/reference_check.h"

#include "discovery/staged_submission.h"
#include "report/class_results.h"

namespace tf {

std::vector<AuditFinding> reference_failures(const StudentReport& report, const TestSuite& suite) {
  std::vector<AuditFinding> failures;
  for (size_t s = 0; s < report.test_results.size(); ++s) {
    // Results and specification files are paired by position; a result beyond the list gets an
    // empty label instead of an out-of-range read.
    const std::string file = s < suite.files.size() ? spec_file_label(suite.files[s]) : "";
    for (const CaseResult& c : report.test_results[s].cases) {
      if (c.status == TestStatus::kPassed) continue;
      const std::string why = c.failure ? message_gist(c.failure->message) : std::string(status_text(c.status));
      failures.push_back(
          audit_error("reference fails case `" + c.case_name + "` of " + file + ": " + why, file, c.case_name));
    }
  }
  return failures;
}

Expected<std::vector<AuditFinding>> check_reference(const std::string& reference, const TestSuite& suite,
                                                    GradingOptions options, bool& interrupted) {
  interrupted = false;
  auto staged = StagedSubmission::create(reference, kReferenceId);
  if (!staged) return unexpected(staged.error());
  if (staged->file_count() == 0) return unexpected("no source file in the reference " + reference);
  options.submissions = {staged->directory().string()};
  options.layout = SubmissionLayout::kFlat;
  auto run = run_grading(options);
  if (!run) return unexpected(run.error());
  if (run->interrupted) {
    interrupted = true;
    // The reports of a stopped run are not read, so callers must look at `interrupted` before
    // taking an empty list for a pass.
    return std::vector<AuditFinding>{};
  }
  std::vector<AuditFinding> failures;
  for (const auto& [id, report] : run->reports) {
    for (AuditFinding& failure : reference_failures(report, suite)) failures.push_back(std::move(failure));
  }
  return failures;
}

}  // namespace tf
