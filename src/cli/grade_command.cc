#include "cli/grade_command.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cli/class_run.h"
#include "cli/exit_code.h"
#include "cli/layout_option.h"
#include "cli/summary_table.h"
#include "report/class_results.h"
#include "report/report_folder.h"
#include "report/test_suite.h"

namespace tf {

CLI::App* add_grade_command(CLI::App& app, GradeArgs& args) {
  CLI::App* cmd = app.add_subcommand("grade", "Grade every student of the submission folders");
  cmd->add_option("submissions", args.submissions, "folders of submissions (files and zip archives named by student id)")
      ->required();
  cmd->add_option("--tests", args.tests, "folder of test specifications (*.toml)")->required();
  add_layout_option(*cmd, args.layout, "how the folders map files to students (default: flat)");
  add_run_options(*cmd, args.run, /*with_policy=*/true);
  cmd->add_option("--student", args.students, "grade only this student (repeat for more)")
      ->allow_extra_args(false);
  cmd->add_option("--out", args.out, "folder for grades.csv, results.json, report.html and feedback/");
  return cmd;
}

int run_grade_command(const GradeArgs& args, const InterruptSignal& interrupt) {
  auto fail = [](const std::string& message) {
    fmt::print(stderr, "tallyforge: error: {}\n", message);
    return kExitInputError;
  };
  if (auto problem = validate_run_options(args.run)) return fail(*problem);
  auto suite = load_test_suite(args.tests);
  if (!suite) return fail(suite.error());

  ClassRunRequest request{args.submissions, args.tests, std::nullopt, /*show_progress=*/true,
                          layout_of_option(args.layout)};
  if (!args.students.empty()) request.students = std::set<std::string>(args.students.begin(), args.students.end());
  auto run = run_class(request, args.run, *suite, interrupt);
  if (!run) return fail(run.error());
  if (run->interrupted) {
    fmt::print(stderr, "tallyforge: interrupted; no results written\n");
    return interrupt.exit_status() != 0 ? interrupt.exit_status() : 130;
  }

  const ClassResults results = summarize_class(run->reports, *suite, args.run.policy);
  fmt::print("{}", summary_table(results));
  if (!args.out.empty()) {
    auto written = write_report_folder(args.out, results, *suite);
    if (!written) return fail(written.error());
    fmt::print("\nReport: {}\n", path_text(*written));
  }
  return kExitSuccess;
}

}  // namespace tf
