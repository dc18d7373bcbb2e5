// The --layout option of the subcommands that read submission folders: how
// the folders map files to students (discovery/submission_layout.h).
// CLI11 refuses an unknown name with the list of known ones. Without the
// option, the commands that grade guess the layout as `discover` does.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "discovery/submission_layout.h"

namespace tf {

/// Registers --layout on `cmd`, storing the name given in `name`.
void add_layout_option(CLI::App& cmd, std::string& name, const std::string& help);

/// The layout of a name the option accepted; flat for an empty name.
SubmissionLayout layout_of_option(const std::string& name);

/// Registers --layout on `cmd` the way `discover` reads it: when the option
/// is not given, the layout is guessed from `submissions` once the command
/// line is parsed (guess_layout, the same guess as `tallyforge discover`),
/// its name stored in `name`, and, for any layout but flat, "Layout: NAME
/// (guessed; choose another with --layout)" written to standard error.
void add_guessed_layout_option(CLI::App& cmd, std::string& name, const std::vector<std::string>& submissions);

/// "Layout: NAME (guessed; choose another with --layout)".
std::string guessed_layout_line(SubmissionLayout layout);

}  // namespace tf
