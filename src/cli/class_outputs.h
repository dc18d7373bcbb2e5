// What `grade` and `merge` do once a whole class is graded (grade_reports:
// the curve, ids in order): print the summary table and, when asked, write
// the report folder (grades.csv, results.json, report.html, feedback/) and
// the gradebook files asked for (gradebook_canvas.csv, gradebook_moodle.csv).
// One function, so that a merged class comes out exactly as a single run
// writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <set>

#include <CLI/CLI.hpp>

#include "results/audit_finding.h"
#include "report/gradebook_export.h"
#include "report/test_suite.h"
#include "results/grading_policy.h"
#include "results/student_report.h"
#include "shard/run_fingerprint.h"

namespace tf {

/// What the report folder records of the run besides its results.
struct RunRecord {
  /// Written into results.json, for a later regrade to compare with.
  std::optional<RunFingerprint> fingerprint;
  /// The students whose feedback pages are written; every student's when
  /// unset (a regrade writes only the regraded students').
  std::optional<std::set<std::string>> pages;
};

/// The gradebook files `grade --gradebook` writes beside grades.csv.
struct GradebookRequest {
  std::vector<GradebookFormat> formats;
  GradebookContext context;
};

/// --gradebook and --assignment-name as the command line gives them.
struct GradebookOptions {
  /// "canvas", "moodle", as often as given.
  std::vector<std::string> names;
  /// Empty: named after the tests folder (assignment_name_of).
  std::string assignment_name;
};

/// Registers --gradebook (CLI11 refuses other names) and --assignment-name
/// on a subcommand that writes a report folder.
void add_gradebook_options(CLI::App& cmd, GradebookOptions& options);

/// The files `options` ask for, once each, their rows filled as `layout`
/// says the ids are; the assignment named after `tests` unless given.
GradebookRequest gradebook_request(const GradebookOptions& options, const std::string& tests,
                                   SubmissionLayout layout);

/// `graded` as grade_reports returns it; each report is scored again from
/// the suite first, so that reports read back from an earlier results.json
/// (a regrade) carry their points like the others. Prints the table and
/// writes `out`
/// unless it is empty; `seed` is the string-hash seed the class ran with,
/// `audit` what the audit of the specifications left for the report,
/// `gradebooks` the extra files to write into `out`, `record` what `out`
/// records of the run.
/// Returns the exit status; errors go to stderr.
int publish_class(std::vector<StudentReport> graded, const TestSuite& suite, GradingCurve policy,
                  const std::string& out, std::optional<uint32_t> seed = std::nullopt,
                  const AuditNotes& audit = {}, const GradebookRequest& gradebooks = {},
                  const RunRecord& record = {});

}  // namespace tf
