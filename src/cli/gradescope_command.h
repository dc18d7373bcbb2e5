// `tallyforge gradescope --tests DIR`: the autograder step of a Gradescope
// assignment. Grades the one submission of the container (every source
// file under --submission, whatever its name) and writes Gradescope's
// results.json: the points earned, and one test per case with its points,
// status, output and visibility (hidden cases stay hidden from students).
// Exit 0 whenever results were written, failing cases included.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/interrupt_signal.h"
#include "cli/run_options.h"

namespace tf {

struct GradescopeArgs {
  std::string tests;
  std::string submission = "/autograder/submission";
  std::string results = "/autograder/results/results.json";
  RunOptions run;
};

CLI::App* add_gradescope_command(CLI::App& app, GradescopeArgs& args);

int run_gradescope_command(const GradescopeArgs& args, const InterruptSignal& interrupt);

}  // namespace tf
