/*
 * Checks the options, loads the suite, runs the class and publishes the outcome. Contradictory
 * options are refused before any folder is read, and the plans for the report folder and the shard
 * are made before grading starts, so their errors cost no grading time. A normal run ends in
 * publish_class, which writes the report. A shard run prints its table the same way but writes a
 * partial result, with the description plan_shard prepared and the reports added afterwards.
 */
#include "cli/grade_command.h"

#include <filesystem>

#include <fmt/format.h>

#include "base/text.h"
#include "cli/class_outputs.h"
#include "cli/class_run.h"
#include "cli/exit_code.h"
#include "cli/regrade.h"
#include "cli/layout_option.h"
#include "cli/summary_table.h"
#include "report/class_results.h"
#include "report/report_folder.h"
#include "discovery/class_discovery.h"
#include "report/test_suite.h"
#include "shard/partial_result.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// The students of `shard` among every student of the submission folders,
// and the partial result's description of the run (no reports yet).
Expected<std::pair<std::set<std::string>, PartialResult>> plan_shard(const GradeArgs& args, const Shard& shard) {
  // The whole class is discovered even though one shard is graded, because the partial result also
  // has to describe the full class.
  std::vector<fs::path> inputs(args.submissions.begin(), args.submissions.end());
  auto found = discover_class(inputs, layout_of_option(args.run.layout));
  if (!found) return unexpected(found.error().text());
  auto digest = tests_digest(args.tests);
  if (!digest) return unexpected(digest.error());

  std::set<std::string> everyone;
  std::set<std::string> mine;
  for (const auto& [id, files] : found->files) {
    everyone.insert(id);
    // The choice depends only on the id and the shard count, not on the order of the folders. With
    // a count of 3, an id for which shard_of gives 1 is taken only by the shard whose index is 1.
    if (shard_of(id, shard.count) == shard.index) mine.insert(id);
  }
  PartialResult partial;
  partial.shard = shard;
  partial.fingerprint = grading_fingerprint(*digest, args.run);
  partial.tests = path_text(fs::absolute(args.tests));
  // Made absolute so that the paths still mean something when read from another working directory;
  // "." and ".." are then removed from the text alone, without following links.
  for (const fs::path& input : inputs) partial.submissions.push_back(path_text(fs::absolute(input).lexically_normal()));
  // Built from everyone, not from this shard's students, so shards that see the same class record
  // the same identity.
  partial.whole_class = class_identity(everyone);
  return std::pair{std::move(mine), std::move(partial)};
}

}  // namespace

CLI::App* add_grade_command(CLI::App& app, GradeArgs& args) {
  CLI::App* cmd = app.add_subcommand("grade", "Grade every student of the submission folders");
  cmd->add_option("submissions", args.submissions, "folders of submissions (files and zip archives named by student id)")
      ->required();
  cmd->add_option("--tests", args.tests, "folder of test specifications (*.toml)")->required();
  add_guessed_layout_option(*cmd, args.run.layout, args.submissions);
  add_run_options(*cmd, args.run, /*with_policy=*/true);
  add_force_option(*cmd, args.run);
  // One id for each --student, so in `--student 12 subs` the folder stays a submission folder.
  CLI::Option* student = cmd->add_option("--student", args.students, "grade only this student (repeat for more)")
                             ->allow_extra_args(false);
  cmd->add_option("--out", args.out, "folder for grades.csv, results.json, report.html and feedback/");
  // Excludes --student because both fill the same set of students in the request.
  cmd->add_option("--shard", args.shard,
                  "grade only shard K of N (students split by a hash of their id) and write a partial result to "
                  "--out for `tallyforge merge`")
      ->excludes(student);
  add_gradebook_options(*cmd, args.gradebooks);
  return cmd;
}

int run_grade_command(const GradeArgs& args, const InterruptSignal& interrupt) {
  if (auto problem = validate_run_options(args.run)) return fail(*problem);
  std::optional<Shard> shard;
  if (!args.shard.empty()) {
    auto parsed = parse_shard(args.shard);
    if (!parsed) return fail(parsed.error());
    if (args.out.empty()) return fail("--shard needs --out, the folder of the partial result");
    shard = *parsed;
  }
  if (!args.gradebooks.names.empty() && (args.out.empty() || shard)) {
    return fail("--gradebook needs --out, the folder the report is written to, and the whole class (no --shard)");
  }
  auto suite = load_test_suite(args.tests);
  if (!suite) return fail(suite.error());
  // A report folder records how its class was graded; --student into a
  // folder of an earlier grade regrades those students in place.
  ReportFolderPlan folder;
  // Without a report folder to write, the plan stays empty and the record made from it has no
  // fingerprint.
  if (!shard && !args.out.empty()) {
    auto plan = plan_report_folder(args.out, args.tests, args.run, !args.students.empty());
    if (!plan) return fail(plan.error());
    folder = std::move(plan).value();
  }

  ClassRunRequest request{args.submissions, args.tests, std::nullopt, /*show_progress=*/true,
                          layout_of_option(args.run.layout)};
  // Left unset when no student is named: unset means everyone, while an empty set would mean
  // nobody. Repeated ids collapse in the set.
  if (!args.students.empty()) request.students = std::set<std::string>(args.students.begin(), args.students.end());
  std::optional<PartialResult> partial;
  if (shard) {
    auto plan = plan_shard(args, *shard);
    if (!plan) return fail(plan.error());
    // May be empty when no id falls to this shard; run_class accepts that because the set is
    // present.
    request.students = std::move(plan->first);
    partial = std::move(plan->second);
  }
  auto run = run_class(request, args.run, *suite, interrupt);
  if (!run) return fail(run.error());
  if (run->interrupted) {
    fmt::print(stderr, "tallyforge: interrupted; no results written\n");
    return interrupt.exit_status() != 0 ? interrupt.exit_status() : 130;
  }
  if (!partial) {
    // Built before the call below, which moves both `folder` and the reports away.
    const RunRecord record{folder.fingerprint, pages_to_write(folder, run->reports)};
    const GradebookRequest gradebooks =
        gradebook_request(args.gradebooks, args.tests, layout_of_option(args.run.layout));
    return publish_class(class_to_publish(std::move(folder), std::move(run->reports)), *suite,
                         args.run.policy, args.out, args.run.seed, run->audit, gradebooks, record);
  }

  // Copied, not moved, since the table below still needs the reports.
  for (const StudentReport& report : run->reports) partial->reports.emplace(report.student_id, report);
  // The empty folder name makes publish_class print the table and write nothing; the table covers
  // this shard's students only.
  if (int status = publish_class(run->reports, *suite, args.run.policy, ""); status != kExitSuccess) return status;
  auto written = write_partial(args.out, *partial);
  if (!written) return fail_output(written.error());
  // Compares the students graded here with the full class, for example "12 of 40 students".
  fmt::print("\nPartial result of shard {} ({} of {} students): {}\n", shard->text(), partial->reports.size(),
             partial->whole_class.students, path_text(fs::path(args.out) / kPartialFileName));
  return kExitSuccess;
}

}  // namespace tf
