// `tallyforge discover SUBMISSIONS... [--layout NAME]`: which students
// discovery finds and which files belong to each, without running
// anything. Without --layout the layout is guessed from the folders' names
// and the first line says which. Archive problems and files a layout
// cannot attribute come as discovery's own "[WARN]" lines; in the flat
// layout, files of the folders that belong to no student (not source
// files, or no id in the name) are listed as ignored so that a misnamed
// upload does not go unnoticed.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tf {

struct DiscoverArgs {
  std::vector<std::string> submissions;
  /// Empty: guessed.
  std::string layout;
};

CLI::App* add_discover_command(CLI::App& app, DiscoverArgs& args);

int run_discover_command(const DiscoverArgs& args);

}  // namespace tf
