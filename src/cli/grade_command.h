// `tallyforge grade SUBMISSIONS... --tests DIR`: grades a class, prints the
// summary table and, with --out, writes grades.csv, results.json,
// report.html and feedback/<id>.html. With --student it grades only the
// named students (the outputs then hold only them).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/interrupt_signal.h"
#include "cli/run_options.h"

namespace tf {

struct GradeArgs {
  std::vector<std::string> submissions;
  std::string layout = "flat";
  std::string tests;
  RunOptions run;
  std::vector<std::string> students;
  std::string out;
};

CLI::App* add_grade_command(CLI::App& app, GradeArgs& args);

int run_grade_command(const GradeArgs& args, const InterruptSignal& interrupt);

}  // namespace tf
