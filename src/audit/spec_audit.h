// SpecAudit: what `tallyforge check` finds wrong in a tests directory
// without running any student. Each specification file is loaded as a run
// would load it (schema errors come out in the loader's own words), then
// walked as TOML to find what the loader silently accepts:
//
//   - keys no table of the format knows, with the nearest known key;
//   - checker names no built-in checker has;
//   - reference solutions, teacher modules, setup scripts and checker
//     scripts that do not exist (paths as a run resolves them: imports
//     beside the specification, the others from the current directory);
//   - cases with a zero timeout;
//   - generator expressions and Rhai expressions that do not parse;
//   - lint programs that are not installed;
//   - `points` and `hidden` values the tool cannot use.
//
// Every finding is one message naming the file and the place in it:
// "unknown key `expected` in case 3 of 02_mean.toml; did you mean
// `expect`?". Reads files and PATH; runs nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"

namespace tf {

/// The findings of one specification file, in document order (a load
/// error first).
std::vector<std::string> audit_spec_file(const std::filesystem::path& file);

/// The findings of every specification file of `dir`, in load order. The
/// error is the loader's when the directory cannot be listed.
Expected<std::vector<std::string>> audit_tests_dir(const std::filesystem::path& dir);

/// Whether a lint command's program can be started: an executable path,
/// or an executable of that name on PATH.
bool program_installed(const std::string& program);

}  // namespace tf
