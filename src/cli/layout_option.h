// The --layout option of the subcommands that read submission folders: how
// the folders map files to students (discovery/submission_layout.h).
// CLI11 refuses an unknown name with the list of known ones.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "discovery/submission_layout.h"

namespace tf {

/// Registers --layout on `cmd`, storing the name given in `name`.
void add_layout_option(CLI::App& cmd, std::string& name, const std::string& help);

/// The layout of a name the option accepted; flat for an empty name.
SubmissionLayout layout_of_option(const std::string& name);

}  // namespace tf
