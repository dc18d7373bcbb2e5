/*
 * Collects everything wrong with the specifications and the run options in one list of findings,
 * and grades the reference only while that list holds no error. The reference then goes through
 * run_class as a class of one, and the cases it misses join the same list. If the audit cannot be
 * carried out, the command ends at once; later failures become findings instead. The list is
 * printed last, and the number of errors in it decides the exit status.
 */
#include "cli/check_command.h"

#include <algorithm>

#include <fmt/format.h>

#include "audit/reference_check.h"
#include "audit/spec_audit.h"
#include "cli/class_run.h"
#include "cli/exit_code.h"
#include "discovery/staged_submission.h"
#include "cli/terminal_text.h"
#include "report/class_results.h"
#include "report/test_suite.h"

namespace tf {
namespace {

// Every case the reference does not pass, one error each; an error when it
// could not be run at all. Run as a class of one, with the progress line.
Expected<std::vector<AuditFinding>> graded_reference_failures(const CheckArgs& args, const TestSuite& suite,
                                                              const InterruptSignal& interrupt, bool& interrupted) {
  auto staged = StagedSubmission::create(args.reference, kReferenceId);
  if (!staged) return unexpected(staged.error());
  // Stopping here lets the message name the path the teacher gave instead of the staged folder.
  if (staged->file_count() == 0) return unexpected("no source file in the reference " + args.reference);
  ClassRunRequest request{{staged->directory().string()}, args.tests, std::nullopt, /*show_progress=*/true};
  request.audit = false;  // audited just before
  auto run = run_class(request, args.run, suite, interrupt);
  if (!run) return unexpected(run.error());
  // An interrupted run carries no reports, so the list returned below is empty; this flag tells
  // the caller that empty does not mean every case passed.
  interrupted = run->interrupted;
  std::vector<AuditFinding> failures;
  for (const StudentReport& report : run->reports) {
    for (AuditFinding& failure : reference_failures(report, suite)) failures.push_back(std::move(failure));
  }
  return failures;
}

}  // namespace

CLI::App* add_check_command(CLI::App& app, CheckArgs& args) {
  CLI::App* cmd = app.add_subcommand("check", "Find mistakes in test specifications without grading anyone");
  cmd->add_option("--tests", args.tests, "folder of test specifications (*.toml)")->required();
  cmd->add_option("--reference", args.reference, "the teacher's solution (a file or a folder) to grade as a student");
  add_run_options(*cmd, args.run, /*with_policy=*/true);
  return cmd;
}

int run_check_command(const CheckArgs& args, const InterruptSignal& interrupt) {
  AuditOptions options{args.run.python, {}};
  if (!args.reference.empty()) options.reference = args.reference;
  auto found = audit_grading_inputs(args.tests, options);
  if (!found) return fail(found.error());
  std::vector<AuditFinding>& findings = *found;
  // Added before the errors are counted, so a bad run option also keeps the reference from being
  // graded.
  if (auto problem = validate_run_options(args.run)) findings.push_back(audit_error(*problem));
  const bool specs_clean = count_severity(findings, Severity::kError) == 0;
  if (!args.reference.empty()) {
    auto suite = load_test_suite(args.tests);
    if (!suite || !specs_clean) {
      findings.push_back(audit_error("reference not graded: fix the problems above first"));
    } else {
      bool interrupted = false;
      auto failures = graded_reference_failures(args, *suite, interrupt, interrupted);
      // Must come before `failures` is read, since an interrupted run yields an empty list. 130 is
      // used when the run stopped but the signal object has no status to give.
      if (interrupted) return interrupt.exit_status() != 0 ? interrupt.exit_status() : 130;
      if (!failures) {
        findings.push_back(audit_error(failures.error()));
      } else {
        for (AuditFinding& failure : *failures) findings.push_back(std::move(failure));
      }
    }
  }
  // Errors first, then warnings, each in the order found.
  std::stable_partition(findings.begin(), findings.end(),
                        [](const AuditFinding& f) { return f.severity == Severity::kError; });
  for (const AuditFinding& finding : findings) fmt::print("{}\n", finding.text());
  const size_t errors = count_severity(findings, Severity::kError);
  // Whatever is not an error counts as a warning: three findings with one error give 3 - 1 = 2,
  // printed as "1 problem found, 2 warnings".
  const size_t warnings = findings.size() - errors;
  const std::string warned =
      warnings == 0 ? "" : fmt::format(", {} {}", warnings, warnings == 1 ? "warning" : "warnings");
  if (errors == 0) {
    fmt::print("no problems found{}\n", warned);
    return kExitSuccess;
  }
  fmt::print("{} {} found{}\n", errors, errors == 1 ? "problem" : "problems", warned);
  return kExitInputError;
}

}  // namespace tf
