// RunOptions: the command-line options shared by every subcommand that
// grades (grade, gradescope, check --reference): the default time limit,
// the interpreter for students' code, the grading curve, and the sandbox
// and fast-path choices. add_run_options registers them on a CLI11
// subcommand; validate_run_options checks what CLI11 cannot.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "sandbox/jail.h"
#include "results/grading_policy.h"

namespace tf {

struct RunOptions {
  /// Seconds; the limit of a case without its own.
  uint64_t timeout = 10;
  /// Interpreter name or path for students' code.
  std::string python = "python3";
  /// Grading curve.
  GradingCurve policy = GradingCurve::kLinear;
  /// A --policy name that is no curve, kept for validate_run_options to
  /// report; empty when the name was known.
  std::string unknown_policy;
  /// How the submission folders map files to students (a layout name);
  /// registered by the subcommands that read folders (add_layout_option).
  std::string layout = "flat";
  /// How students' code is isolated.
  SandboxMode sandbox = SandboxMode::kAuto;
  /// Warm interpreters per student (--fast, the tool's default) or one
  /// interpreter per case (--no-fast). Unset: the tool's default.
  std::optional<bool> fast;
  /// PYTHONHASHSEED of every student child: the same seed grades the same
  /// class the same way every time.
  uint32_t seed = 0;
  /// Every specification's file and functions by their exact names only.
  bool exact_names = false;
  /// Grade even when the audit of the specifications finds errors
  /// (--force); the report says so.
  bool force = false;
};

/// Registers --timeout, --python, --sandbox, --fast/--no-fast, --seed,
/// --exact-names and, when
/// `with_policy`, --policy on `app`.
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
