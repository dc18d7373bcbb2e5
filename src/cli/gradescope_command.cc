/*
 * Treats a submission folder as a class of one student: it is staged under a fixed id, graded by
 * run_class and summarized, and the single summary becomes the JSON text. Options and tests are
 * checked before staging, so their errors end the command before anything is staged. A submission
 * without source files skips grading but still yields results, and both branches meet at one final
 * write.
 */
#include "cli/gradescope_command.h"

#include <filesystem>

#include <fmt/format.h>

#include "cli/class_run.h"
#include "cli/exit_code.h"
#include "discovery/staged_submission.h"
#include "report/class_results.h"
#include "report/gradescope_results.h"
#include "report/report_folder.h"
#include "report/test_suite.h"

namespace tf {
namespace {

// The id the submission is graded under; it appears nowhere students look.
constexpr const char* kStudentId = "student";

}  // namespace

CLI::App* add_gradescope_command(CLI::App& app, GradescopeArgs& args) {
  CLI::App* cmd = app.add_subcommand("gradescope", "Grade the submission of a Gradescope autograder container");
  cmd->add_option("--tests", args.tests, "folder of test specifications (*.toml)")->required();
  cmd->add_option("--submission", args.submission, "folder holding the student's files")->capture_default_str();
  cmd->add_option("--results", args.results, "where to write Gradescope's results.json")->capture_default_str();
  add_run_options(*cmd, args.run, /*with_policy=*/false);
  add_force_option(*cmd, args.run);
  return cmd;
}

int run_gradescope_command(const GradescopeArgs& args, const InterruptSignal& interrupt) {
  if (auto problem = validate_run_options(args.run)) return fail(*problem);
  auto suite = load_test_suite(args.tests);
  if (!suite) return fail(suite.error());
  auto staged = StagedSubmission::create(args.submission, kStudentId);
  if (!staged) return fail(staged.error());

  // The error code keeps a failed creation from throwing; it is not read, so the write at the end
  // decides whether the command succeeds.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(args.results).parent_path(), ec);
  std::string results;
  if (staged->file_count() == 0) {
    std::string reason;
    for (const std::string& note : staged->notes()) reason += note + "\n";
    results = gradescope_empty_results(reason + "No source file was found in the submission.");
  } else {
    ClassRunRequest request{{staged->directory().string()}, args.tests, std::nullopt, /*show_progress=*/false};
    auto run = run_class(request, args.run, *suite, interrupt);
    if (!run) return fail(run.error());
    // SIGTERM gives 143 here; 130 stands in when the run reports an interrupt but no signal number
    // was recorded.
    if (run->interrupted) return interrupt.exit_status() != 0 ? interrupt.exit_status() : 130;
    if (run->reports.empty()) return fail("the submission was not graded");
    std::vector<std::string>& notes = run->reports.front().submission_notes;
    // Staging notes go ahead of the run's own, and before summarize_class, which builds the
    // summary from these reports.
    notes.insert(notes.begin(), staged->notes().begin(), staged->notes().end());
    const ClassResults summary = summarize_class(run->reports, *suite, args.run.policy);
    results = gradescope_results(summary.students.front(), *suite);
  }
  auto written = write_text_file(args.results, results);
  if (!written) return fail(written.error());
  return kExitSuccess;
}

}  // namespace tf
