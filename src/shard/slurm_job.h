// SlurmJob: a class graded on a Slurm cluster as one job array (task K
// grades shard K/N with `tallyforge grade --shard`) and one merge job that
// starts once every task has succeeded (`--dependency=afterok:<array>`).
// This file turns the job's description into the scripts and the sbatch
// command lines; running sbatch is the caller's.
//
// Layout under the output folder, which like the inputs must be on a
// filesystem every node shares:
//   slurm/grade.sh, slurm/merge.sh  the batch scripts
//   slurm/submit.sh                 submits both, for a later or manual run
//   slurm/logs/                     one log per task and one for the merge
//   partials/shard-K/               the partial result of shard K
//   grades.csv, results.json, ...   the merged report, as `grade --out`
//
// Every path, option and argument is single-quoted in the scripts, so no
// file name or option changes what the shell runs; the scripts themselves
// take nothing from the environment but SLURM_ARRAY_TASK_ID, read as a
// number. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace tf {

/// File names of the scripts in scripts_dir().
inline constexpr const char* kGradeScriptName = "grade.sh";
inline constexpr const char* kMergeScriptName = "merge.sh";
inline constexpr const char* kSubmitScriptName = "submit.sh";

struct SlurmJob {
  /// Absolute path of the tallyforge program the nodes run.
  std::string tallyforge;
  /// Absolute; the jobs run there, as `grade` would have.
  std::string workdir;
  /// Absolute paths.
  std::vector<std::string> submissions;
  std::string tests;
  std::string out;
  /// Options of `tallyforge grade` every shard passes (--timeout ...).
  std::vector<std::string> grade_options;
  size_t shards = 1;
  /// Passed to both sbatch calls after the job's own, so they can
  /// override them (--partition=..., --time=...).
  std::vector<std::string> sbatch_options;
};

/// `text` in single quotes, each ' written as '\''.
std::string shell_quoted(std::string_view text);

/// Folder of shard `index`'s partial result.
std::string partial_dir(const SlurmJob& job, size_t index);
std::string scripts_dir(const SlurmJob& job);
std::string logs_dir(const SlurmJob& job);

std::string grade_script(const SlurmJob& job);
std::string merge_script(const SlurmJob& job);
/// Submits both jobs with the command lines below and prints their ids.
std::string submit_script(const SlurmJob& job);

/// `sbatch --parsable ... slurm/grade.sh`.
std::vector<std::string> array_submission(const SlurmJob& job);
/// `sbatch --parsable --dependency=afterok:<array_job_id> ... slurm/merge.sh`.
std::vector<std::string> merge_submission(const SlurmJob& job, std::string_view array_job_id);

/// The job id in what `sbatch --parsable` printed ("1234" or
/// "1234;cluster", then a line end).
Expected<std::string> parsable_job_id(std::string_view output);

}  // namespace tf
