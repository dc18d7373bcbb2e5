// SpecAudit: what is wrong in a tests directory, found without running any
// student. `tallyforge check` prints it; `tallyforge grade` (and every
// subcommand that grades) runs it first and stops on an error; the module
// returns it from `check()`. Each specification file is loaded as a run
// would load it (schema errors come out in the loader's own words), then
// walked as TOML to find what the loader silently accepts:
//
//   errors (grading would give wrong grades):
//   - no specification file in the folder (saying what is there instead);
//   - keys no table of the format knows, with the nearest known key;
//   - checker names no built-in checker has;
//   - a language other than Python;
//   - `check`, `expect`, `expect_error` or `args` on a program case, where
//     nothing reads them, and `compare` where no program runs;
//   - comparison names no `compare` has;
//   - reference solutions, teacher modules, setup scripts and checker
//     scripts that do not exist (see SpecPath for where they are looked up);
//   - cases with a zero timeout;
//   - generator expressions and Rhai expressions that do not parse;
//   - lint programs that are not installed;
//   - `points` and `hidden` values the tool cannot use;
//   - a `function` (or, with the teacher's solution given, a `file`) that
//     the reference solution does not define under that exact name, and a
//     reference that does not parse.
//   warnings (grading goes on, the report shows them):
//   - a specification with no cases;
//   - a function case without `expect` (it passes only when the function
//     returns None), a program case without `expected_stdout`;
//   - reserved keys that do nothing (`compile`, `weight` of [lint], `exec`,
//     `wasm`, the oracle's `python`);
//   - a path found only from the working folder (which file was used).
//
// Every finding is one message naming the file and the place in it:
// "unknown key `expected` in case 3 of 02_mean.toml; did you mean
// `expect`?". Reads files and PATH; runs only the interpreter, to read the
// top-level names of reference solutions (ReferenceNames).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "results/audit_finding.h"
#include "base/expected.h"

namespace tf {

struct AuditOptions {
  /// The interpreter that reads reference solutions' names; empty: the
  /// names are not compared.
  std::string python;
  /// The teacher's solution (a file or a folder of files) each
  /// specification's `file` and `function` must be found in; empty: none.
  std::filesystem::path reference;
};

/// The findings of one specification file, in document order (a load
/// error first).
std::vector<AuditFinding> audit_spec_file(const std::filesystem::path& file, const AuditOptions& options = {});

/// The findings of every specification file of `dir`, in load order; one
/// error when the folder holds no specification file. The error is the
/// loader's when the directory cannot be listed.
Expected<std::vector<AuditFinding>> audit_tests_dir(const std::filesystem::path& dir,
                                                    const AuditOptions& options = {});

/// What a run checks before any student: the interpreter
/// `options.python` (interpreter_problem; an error when it does not
/// start), then audit_tests_dir, which compares reference names only when
/// the interpreter starts.
Expected<std::vector<AuditFinding>> audit_grading_inputs(const std::filesystem::path& tests, AuditOptions options);

/// Whether a lint command's program can be started: an executable path,
/// or an executable of that name on PATH.
bool program_installed(const std::string& program);

}  // namespace tf
