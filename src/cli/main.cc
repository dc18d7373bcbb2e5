// tallyforge: the teacher's command-line program. Parses the command line
// with CLI11 and hands each subcommand to its own file: grade, check,
// discover, gradescope, and for classes graded in shards: merge, slurm. Exit statuses are those of exit_code.h.
#include <CLI/CLI.hpp>

#include "cli/check_command.h"
#include "cli/discover_command.h"
#include "cli/exit_code.h"
#include "cli/grade_command.h"
#include "cli/gradescope_command.h"
#include "cli/interrupt_signal.h"
#include "cli/merge_command.h"
#include "cli/slurm_command.h"

int main(int argc, char** argv) {
  CLI::App app{"tallyforge grades programming assignments: it runs each student's code against TOML test\n"
               "specifications in sandboxed Python processes and writes grades and feedback."};
  app.set_version_flag("--version", "tallyforge " TF_VERSION);
  app.require_subcommand(1, 1);

  tf::GradeArgs grade;
  tf::CheckArgs check;
  tf::DiscoverArgs discover;
  tf::GradescopeArgs gradescope;
  tf::MergeArgs merge;
  tf::SlurmArgs slurm;
  CLI::App* grade_cmd = tf::add_grade_command(app, grade);
  CLI::App* check_cmd = tf::add_check_command(app, check);
  CLI::App* discover_cmd = tf::add_discover_command(app, discover);
  CLI::App* gradescope_cmd = tf::add_gradescope_command(app, gradescope);
  CLI::App* merge_cmd = tf::add_merge_command(app, merge);
  CLI::App* slurm_cmd = tf::add_slurm_command(app, slurm);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end parsing with a success code.
    const int code = app.exit(e);
    return code == 0 ? tf::kExitSuccess : tf::kExitInputError;
  }

  tf::InterruptSignal interrupt;
  if (grade_cmd->parsed()) return tf::run_grade_command(grade, interrupt);
  if (check_cmd->parsed()) return tf::run_check_command(check, interrupt);
  if (discover_cmd->parsed()) return tf::run_discover_command(discover);
  if (gradescope_cmd->parsed()) return tf::run_gradescope_command(gradescope, interrupt);
  if (merge_cmd->parsed()) return tf::run_merge_command(merge);
  if (slurm_cmd->parsed()) return tf::run_slurm_command(slurm, *slurm_cmd);
  return tf::kExitInputError;
}
