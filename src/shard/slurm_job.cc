#include "shard/slurm_job.h"
#include <algorithm>

namespace tf {

namespace {

// Slurm expands %-sequences in --output; a % of the path itself is %%.
std::string filename_pattern(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

std::string command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + shell_quoted(arg);
  return line;
}

// The start every script shares: bash, stop at the first failure, and the
// working folder the teacher ran `tallyforge slurm` in (specifications
// name reference files relative to it).
std::string script_head(const SlurmJob& job, std::string_view sbatch_lines, std::string_view what) {
  return "#!/bin/bash\n" + std::string(sbatch_lines) + "# Written by `tallyforge slurm`: " + std::string(what) +
         "\nset -euo pipefail\ncd " + shell_quoted(job.workdir) + "\n";
}

// Logs, with the job id (%A, %j) and array index (%a) sbatch fills in.
constexpr const char* kArrayLog = "grade-%A_%a.out";
constexpr const char* kMergeLog = "merge-%j.out";

// What follows `sbatch --parsable [--dependency=...]`: the job's own
// options, the teacher's, the script.
std::vector<std::string> sbatch_arguments(const SlurmJob& job, const std::string& log_name, const std::string& script) {
  std::vector<std::string> argv = {"--output=" + filename_pattern(logs_dir(job)) + "/" + log_name};
  argv.insert(argv.end(), job.sbatch_options.begin(), job.sbatch_options.end());
  argv.push_back(scripts_dir(job) + "/" + script);
  return argv;
}

}  // namespace

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string partial_dir(const SlurmJob& job, size_t index) {
  return job.out + "/partials/shard-" + std::to_string(index);
}
std::string scripts_dir(const SlurmJob& job) { return job.out + "/slurm"; }
std::string logs_dir(const SlurmJob& job) { return job.out + "/slurm/logs"; }

std::string grade_script(const SlurmJob& job) {
  const std::string n = std::to_string(job.shards);
  std::vector<std::string> grade = {job.tallyforge, "grade"};
  grade.insert(grade.end(), job.submissions.begin(), job.submissions.end());
  grade.insert(grade.end(), {"--tests", job.tests});
  grade.insert(grade.end(), job.grade_options.begin(), job.grade_options.end());
  // The task id is checked to be digits before use: even $((...)) would
  // run a command substitution hidden in an array subscript.
  return script_head(job, "#SBATCH --job-name=tallyforge-grade\n#SBATCH --array=1-" + n + "\n",
                     "array task K grades shard K/" + n + " of the class.") +
         "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n"
         "  \"\" | *[!0-9]*) echo \"not a Slurm array task\" >&2; exit 1 ;;\n"
         "esac\n"
         "shard=$SLURM_ARRAY_TASK_ID\n"
         "exec " +
         command_line(grade) + " --shard \"$shard\"/" + n +
         " --out " + shell_quoted(job.out + "/partials/shard-") + "\"$shard\"\n";
}

std::string merge_script(const SlurmJob& job) {
  std::vector<std::string> merge = {job.tallyforge, "merge"};
  for (size_t k = 1; k <= job.shards; ++k) merge.push_back(partial_dir(job, k));
  merge.insert(merge.end(), {"--out", job.out});
  return script_head(job, "#SBATCH --job-name=tallyforge-merge\n",
                     "joins the partial results of every shard into one report.") +
         "exec " + command_line(merge) + "\n";
}


std::string submit_script(const SlurmJob& job) {
  return script_head(job, "", "submits the grading array, then the merge job that waits for all of it.") +
         "array=$(sbatch --parsable " + command_line(sbatch_arguments(job, kArrayLog, kGradeScriptName)) + ")\n" +
         "array=${array%%;*}\n" + "merge=$(sbatch --parsable --dependency=afterok:\"$array\" " +
         command_line(sbatch_arguments(job, kMergeLog, kMergeScriptName)) + ")\n" +
         "echo \"grading array job: $array\"\necho \"merge job: ${merge%%;*}\"\n";
}

std::vector<std::string> array_submission(const SlurmJob& job) {
  std::vector<std::string> argv = {"sbatch", "--parsable"};
  for (std::string& arg : sbatch_arguments(job, kArrayLog, kGradeScriptName)) argv.push_back(std::move(arg));
  return argv;
}

std::vector<std::string> merge_submission(const SlurmJob& job, std::string_view array_job_id) {
  std::vector<std::string> argv = {"sbatch", "--parsable", "--dependency=afterok:" + std::string(array_job_id)};
  for (std::string& arg : sbatch_arguments(job, kMergeLog, kMergeScriptName)) argv.push_back(std::move(arg));
  return argv;
}

Expected<std::string> parsable_job_id(std::string_view output) {
  const std::string_view id = output.substr(0, output.find_first_of(";\n"));
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return unexpected("sbatch printed no job id: `" + std::string(output) + "`");
  }
  return std::string(id);
}

}  // namespace tf
