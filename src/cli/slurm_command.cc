/*
 * Prepares a sharded grading run for Slurm: it checks the inputs on the submitting machine,
 * describes the run as a SlurmJob, writes the grade, merge and submit scripts from it, and can
 * queue both jobs. The SlurmJob is the one source for the scripts and for the direct submission.
 * Registration comes first, and the subcommand it returns must be handed to the run step, which
 * reads the sbatch options from its leftover arguments. Errors travel up as Expected values and
 * become exit codes in run_slurm_command.
 */
#include "cli/slurm_command.h"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "audit/spec_audit.h"
#include "base/text.h"
#include "cli/class_run.h"
#include "cli/exit_code.h"
#include "cli/layout_option.h"
#include "discovery/class_discovery.h"
#include "report/report_folder.h"
#include "report/test_suite.h"
#include "shard/command_output.h"
#include "shard/shard.h"
#include "shard/slurm_job.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Resolves against the current directory and removes "." and ".." textually, without following
// links: from /work/run, "../subs/./hw1" becomes "/work/subs/hw1".
std::string absolute_text(const std::string& path) { return path_text(fs::absolute(path).lexically_normal()); }

Expected<SlurmJob> describe_job(const SlurmArgs& args, const std::vector<std::string>& sbatch_options) {
  std::error_code ec;
  // On Linux this link names the running executable, so the jobs call this same program whatever
  // PATH or argv[0] says.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected("cannot find the tallyforge program itself: " + ec.message());
  SlurmJob job;
  job.tallyforge = path_text(self);
  job.workdir = path_text(fs::current_path());
  for (const std::string& folder : args.submissions) job.submissions.push_back(absolute_text(folder));
  job.tests = absolute_text(args.tests);
  job.out = absolute_text(args.out);
  // These arguments carry the options as typed, so a relative --python path is not made absolute
  // as the folders are.
  job.grade_options = run_option_arguments(args.run);
  job.shards = args.shards;
  job.sbatch_options = sbatch_options;
  return job;
}

// Stops at the first failure and leaves the scripts already written in place. A logs folder that
// already exists is no error.
Expected<bool> write_scripts(const SlurmJob& job) {
  std::error_code ec;
  fs::create_directories(logs_dir(job), ec);
  if (ec) return unexpected("cannot create " + logs_dir(job) + ": " + ec.message());
  const std::pair<const char*, std::string> scripts[] = {
      {kGradeScriptName, grade_script(job)},
      {kMergeScriptName, merge_script(job)},
      {kSubmitScriptName, submit_script(job)},
  };
  for (const auto& [name, text] : scripts) {
    const std::string path = scripts_dir(job) + "/" + name;
    auto written = write_text_file(path, text);
    if (!written) return written;
    // Mode 0755 lets the owner edit the script and everyone read and run it.
    if (::chmod(path.c_str(), 0755) != 0) return unexpected("cannot make " + path + " executable: " + os_error_text(errno));
  }
  return true;
}

// Submits the array, then the merge job that depends on it.
Expected<std::pair<std::string, std::string>> submit(const SlurmJob& job) {
  // The array must go first, because the merge submission needs its job id to wait for it.
  auto array = command_output(array_submission(job));
  if (!array) return unexpected("submitting the grading array failed: " + array.error());
  auto array_id = parsable_job_id(*array);
  if (!array_id) return unexpected(array_id.error());
  auto merge = command_output(merge_submission(job, *array_id));
  // The array is already queued and is not cancelled here, so the message gives its id for the
  // user to act on.
  if (!merge) return unexpected("submitting the merge job failed: " + merge.error() + " (grading array " + *array_id + " stays queued)");
  auto merge_id = parsable_job_id(*merge);
  if (!merge_id) return unexpected(merge_id.error());
  return std::pair{*array_id, *merge_id};
}

}  // namespace

CLI::App* add_slurm_command(CLI::App& app, SlurmArgs& args) {
  CLI::App* cmd = app.add_subcommand(
      "slurm",
      "Write (and with --submit, submit) Slurm jobs that grade a class in N shards and merge them; other "
      "options, written as --name=value, are passed to sbatch");
  cmd->add_option("submissions", args.submissions, "folders of submissions, on a filesystem every node shares")
      ->required();
  cmd->add_option("--tests", args.tests, "folder of test specifications (*.toml)")->required();
  // The range starts at 1, so the initial 0 in SlurmArgs cannot get past a successful parse.
  cmd->add_option("--shards", args.shards, "number of shards: one array task each")
      ->required()
      ->check(CLI::Range(size_t{1}, kMaxShards));
  cmd->add_option("--out", args.out, "folder for the scripts, logs, partial results and the merged report")
      ->required();
  cmd->add_flag("--submit", args.submit, "submit both jobs with sbatch and print their ids");
  add_run_options(*cmd, args.run, /*with_policy=*/true);
  add_force_option(*cmd, args.run);
  add_layout_option(*cmd, args.run.layout, "how the folders map files to students (default: flat)");
  // Without this CLI11 would reject options such as --partition=short; with it they are kept for
  // cmd.remaining().
  cmd->allow_extras();
  return cmd;
}

// The checks come before any script is written, and the scripts before any job is queued, so a
// rejected input leaves neither behind.
int run_slurm_command(const SlurmArgs& args, const CLI::App& cmd) {
  const std::vector<std::string> sbatch_options = cmd.remaining();
  for (const std::string& option : sbatch_options) {
    // Only the leading dashes are tested: "--partition=short" and a bare "--exclusive" pass, while
    // "-p" and a lone "--" are refused.
    if (!option.starts_with("--") || option.size() == 2) {
      return fail("unexpected argument `" + option + "`: sbatch options must be written --name=value");
    }
  }
  if (auto problem = validate_run_options(args.run)) return fail(*problem);
  // The shards audit again before they grade; a mistake found here costs
  // no queue time.
  auto findings = audit_grading_inputs(args.tests, AuditOptions{args.run.python, {}});
  if (!findings) return fail(findings.error());
  // The same force value also travels in the job's grade options, so the shards receive the choice
  // made here.
  if (auto settled = settle_audit(std::move(*findings), args.run.force); !settled) return fail(settled.error());
  // Loaded only to learn whether it can be; nothing below uses the suite.
  auto suite = load_test_suite(args.tests);
  if (!suite) return fail(suite.error());
  std::vector<fs::path> inputs(args.submissions.begin(), args.submissions.end());
  // The result supplies the warnings and the student count; the job itself is given the folders,
  // not this list of files.
  auto found = discover_class(inputs, layout_of_option(args.run.layout));
  if (!found) return fail(found.error().text());
  // The count below leaves out what discovery passed over; these say what.
  for (const std::string& warning : found->warnings) fmt::print(stderr, "[WARN] {}\n", warning);

  auto job = describe_job(args, sbatch_options);
  if (!job) return fail(job.error());
  if (auto written = write_scripts(*job); !written) return fail_output(written.error());
  fmt::print("{} students in {} shards; scripts in {}\n", found->files.size(), job->shards, scripts_dir(*job));
  if (!args.submit) {
    // Quoted so that the printed path can be pasted into a shell even when it contains spaces.
    fmt::print("Submit with: {}\n", shell_quoted(scripts_dir(*job) + "/" + kSubmitScriptName));
    return kExitSuccess;
  }
  // If this fails the scripts stay on disk. Success means that both jobs are queued, not that
  // grading is done.
  auto ids = submit(*job);
  if (!ids) return fail(ids.error());
  fmt::print("grading array job: {}\nmerge job: {}\nreport: {}\n", ids->first, ids->second, job->out);
  return kExitSuccess;
}

}  // namespace tf
