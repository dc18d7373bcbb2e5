// `tallyforge check --tests DIR [--reference PATH]`: finds what is wrong in
// the specifications without running any student (see SpecAudit), checks
// the curve named by --policy, and with --reference grades the teacher's
// own solution as a student and lists every case it does not pass: an
// expected value typed wrong shows up here before students see it. Exit 1
// when anything is wrong.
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
