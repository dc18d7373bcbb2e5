// `tallyforge slurm SUBMISSIONS... --tests DIR --shards N --out DIR`:
// prepares the grading of a class on a Slurm cluster (see SlurmJob): one
// array task per shard, each running `tallyforge grade --shard K/N`, and a
// merge job that waits for the whole array. It checks the specifications
// and unpacks the archives once, here, so the tasks neither fail late nor
// race each other unpacking the same archives, then writes the scripts
// under DIR/slurm. With --submit it runs sbatch itself (an argument
// vector, no shell) and prints the two job ids.
//
// Options it does not know are sbatch's and go to both sbatch calls; they
// must be written as one argument each (`--partition=short`, not
// `--partition short`), since a separate value would read as a submission
// folder.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/run_options.h"

namespace tf {

struct SlurmArgs {
  std::vector<std::string> submissions;
  std::string tests;
  size_t shards = 0;
  std::string out;
  bool submit = false;
  RunOptions run;
};

CLI::App* add_slurm_command(CLI::App& app, SlurmArgs& args);

/// `cmd` is what add_slurm_command returned: its extras are sbatch's.
int run_slurm_command(const SlurmArgs& args, const CLI::App& cmd);

}  // namespace tf
