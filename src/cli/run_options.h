// RunOptions: the command-line options shared by every subcommand that
// grades (grade, gradescope, check --reference): the run's choices
// (run/run_choices.h: the default time limit, the interpreter for
// students' code, the grading curve, the sandbox and fast-path choices)
// and the tool's own. add_run_options registers them on a CLI11
// subcommand; validate_run_options checks what CLI11 cannot.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "run/run_choices.h"

namespace tf {

/// The run's choices (RunChoices) as the command line gives them, with
/// what only the tool has: the layout's name, a curve name it could not
/// read, and --force.
struct RunOptions : RunChoices {
  /// A --policy name that is no curve, kept for validate_run_options to
  /// report; empty when the name was known.
  std::string unknown_policy;
  /// How the submission folders map files to students (a layout name);
  /// registered by the subcommands that read folders (add_layout_option).
  std::string layout = "flat";
  /// Grade even when the audit of the specifications finds errors
  /// (--force); the report says so.
  bool force = false;
};

/// Registers --timeout, --python, --sandbox, --fast/--no-fast,
/// --isolation, --seed, --exact-names and, when `with_policy`, --policy on
/// `app`.
void add_run_options(CLI::App& app, RunOptions& options, bool with_policy);

/// Registers --force on a subcommand that grades.
void add_force_option(CLI::App& app, RunOptions& options);

/// The options that change results, as a fingerprint records them: name
/// without dashes -> value ("timeout" -> "10", "fast" -> "default").
std::map<std::string, std::string> result_options(const RunOptions& options);

/// The same options as arguments of `tallyforge grade`, for a job that
/// grades with them elsewhere.
std::vector<std::string> run_option_arguments(const RunOptions& options);

/// An unknown curve name (with the nearest known one), or a zero timeout.
std::optional<std::string> validate_run_options(const RunOptions& options);

}  // namespace tf
