// `tallyforge check --tests DIR [--reference PATH]`: finds what is wrong in
// the specifications and the interpreter without running any student (see
// SpecAudit; the same audit every grading subcommand runs first), checks
// the curve named by --policy, and with --reference compares the
// specifications' `file` and `function` names with the teacher's own
// solution, then grades it as a student and lists every case it does not
// pass: an expected value typed wrong shows up here before students see
// it. Prints errors, then warnings ("warning: ..."), then a count. Exit 1
// when there is an error; warnings alone exit 0.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/interrupt_signal.h"
#include "cli/run_options.h"

namespace tf {

struct CheckArgs {
  std::string tests;
  std::string reference;
  RunOptions run;
};

CLI::App* add_check_command(CLI::App& app, CheckArgs& args);

int run_check_command(const CheckArgs& args, const InterruptSignal& interrupt);

}  // namespace tf
