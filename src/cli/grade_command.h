// `tallyforge grade SUBMISSIONS... --tests DIR`: grades a class, prints the
// summary table and, with --out, writes grades.csv, results.json,
// report.html and feedback/<id>.html. With --student it grades only the
// named students: into a folder an earlier grade wrote, it regrades them in
// place (see cli/regrade.h); otherwise the outputs hold only them. --gradebook canvas or
// moodle (repeatable) also writes that platform's import file to --out. With --shard K/N it
// grades the students of shard K only and writes a partial result (see
// PartialResult) to --out instead of the report folder, for
// `tallyforge merge`.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/class_outputs.h"
#include "cli/interrupt_signal.h"
#include "cli/run_options.h"

namespace tf {

struct GradeArgs {
  std::vector<std::string> submissions;
  std::string tests;
  RunOptions run;
  std::vector<std::string> students;
  std::string out;
  /// "K/N" when grading one shard; empty for the whole class.
  std::string shard;
  GradebookOptions gradebooks;
};

CLI::App* add_grade_command(CLI::App& app, GradeArgs& args);

int run_grade_command(const GradeArgs& args, const InterruptSignal& interrupt);

}  // namespace tf
