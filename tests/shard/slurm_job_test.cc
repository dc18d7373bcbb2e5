/*
 * Checks the text exchanged with Slurm without submitting a job. A SlurmJob gives the sbatch
 * command lines for the grading array and for the merge that waits on it, as well as the merge
 * script. The job id that ties the merge to the array is read from sbatch output by
 * parsable_job_id.
 */
#include "shard/slurm_job.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(SlurmJob, QuotesForTheShell) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Inside single quotes the shell expands nothing, so only the quote itself needs care: it closes
  // the string, adds an escaped quote and opens a new string. An empty text still gives '', or the
  // argument would vanish.
  for (const Case& c : {Case{"", "''"}, Case{"plain", "'plain'"}, Case{"it's", R"('it'\''s')"},
                        Case{"$(rm -rf ~) `x` \"y\" \\n", "'$(rm -rf ~) `x` \"y\" \\n'"}, Case{"''", R"(''\'''\''')"},
                        Case{"a\nb", "'a\nb'"}}) {
    EXPECT_EQ(shell_quoted(c.text), c.quoted) << c.text;
  }
}

// The output folder has a percent sign, which matters in Slurm patterns, and a space, which
// matters in shell text.
SlurmJob sample_job() {
  SlurmJob job;
  job.tallyforge = "/opt/tf/bin/tallyforge";
  job.workdir = "/class";
  job.submissions = {"/class/subs"};
  job.tests = "/class/tests";
  job.out = "/class/100% out";
  job.shards = 3;
  job.sbatch_options = {"--partition=short"};
  return job;
}

TEST(SlurmJob, SbatchCommandLines) {
  // The command lines are lists of arguments, so the space needs no quoting. The script path at
  // the end is no pattern and keeps its single %.
  const SlurmJob job = sample_job();
  // Slurm reads % in --output as a pattern: the folder's own % is doubled.
  EXPECT_EQ(array_submission(job),
            (std::vector<std::string>{"sbatch", "--parsable", "--output=/class/100%% out/slurm/logs/grade-%A_%a.out",
                                      "--partition=short", "/class/100% out/slurm/grade.sh"}));
  // afterok lets the merge start only after job 41 has ended successfully.
  EXPECT_EQ(merge_submission(job, "41"),
            (std::vector<std::string>{"sbatch", "--parsable", "--dependency=afterok:41",
                                      "--output=/class/100%% out/slurm/logs/merge-%j.out", "--partition=short",
                                      "/class/100% out/slurm/merge.sh"}));
}

TEST(SlurmJob, MergeScriptNamesEveryShard) {
  // This is shell text, so the paths are quoted, and % stays single. With set -e a failed cd ends
  // the script before the merge runs.
  EXPECT_EQ(merge_script(sample_job()),
            "#!/bin/bash\n#SBATCH --job-name=tallyforge-merge\n"
            "# Written by `tallyforge slurm`: joins the partial results of every shard into one report.\n"
            "set -euo pipefail\ncd '/class'\n"
            "exec '/opt/tf/bin/tallyforge' 'merge' '/class/100% out/partials/shard-1' '/class/100% out/partials/shard-2' "
            "'/class/100% out/partials/shard-3' '--out' '/class/100% out'\n");
}

TEST(SlurmJob, JobIdFromParsableOutput) {
  struct Case {
    const char* output;
    const char* id;  // null: refused
  };
  // With --parsable, sbatch prints the id and, where there is one, a semicolon and the cluster
  // name. The part before the semicolon has to be digits only, so "12a" is refused.
  for (const Case& c : {Case{"1234\n", "1234"}, Case{"1234;cluster\n", "1234"}, Case{"77", "77"},
                        Case{"", nullptr}, Case{"\n", nullptr}, Case{"Submitted batch job 12\n", nullptr},
                        Case{"12a;c\n", nullptr}}) {
    auto id = parsable_job_id(c.output);
    if (c.id) {
      ASSERT_TRUE(id.ok()) << c.output;
      EXPECT_EQ(*id, c.id);
    } else {
      ASSERT_FALSE(id.ok()) << c.output;
      EXPECT_EQ(id.error(), "sbatch printed no job id: `" + std::string(c.output) + "`");
    }
  }
}

}  // namespace
}  // namespace tf
