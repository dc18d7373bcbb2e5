// run_lint: runs a specification's lint command once on a student's file
// and turns its standard output into a score from 0 to 100.
//
// The lint tool reads the student's file, which is hostile input, so it
// runs the way student code runs: in the student's sandbox (the jail when
// the run has one, showing the student's file and the lint program only:
// the program, and for a script its interpreter and that interpreter's
// installation), with a cleared environment, the children's resource
// limits, the run's default timeout as its deadline and the output bounds
// of a student's child. It stops (and is reaped) when the run is
// cancelled.
//
// The warnings themselves are kept for the student (lint_warnings): each
// counted warning read as "file:line: message" where the tool wrote it so
// (the student's file shown by its name, never by the grading machine's
// path), a JSON array's objects by their path, line and message keys.
//
// Errors are values: a program that cannot be found or started, a tool
// that did not finish or printed past its bound, a file that is not a
// regular file. The student run scores such a failure as a tool that
// printed nothing; find_lint_program lets a caller refuse a missing
// program before anything runs.
//
// Thread safety: stateless; each call owns its child.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "interpreter/python_executor.h"
#include "results/student_report.h"
#include "spec/test_spec.h"

namespace tf {

enum class LintProblem {
  kProgramNotFound,  // no executable file of that name on the host's PATH, or at that path
  kCannotStart,      // the system refused to start it
  kTimedOut,         // it did not finish before the deadline
  kOutputLimit,      // it printed past its bound
  kCancelled,        // the run was cancelled
  kNotRegularFile,   // the student's file is a FIFO, device or link: never handed over
};

struct LintError {
  LintProblem problem;
  /// One line for the teacher, e.g. "lint program `pylintt` not found on PATH".
  std::string message;
};

/// The words of a lint command line, split at runs of Unicode white space.
std::vector<std::string> lint_words(std::string_view command);

/// The absolute path of the command's program: its first word when that
/// contains a slash (made absolute), else the first executable file of
/// that name on the host's PATH. kProgramNotFound when there is none or
/// the command is blank.
Expected<std::string, LintError> find_lint_program(const LintConfig& config);

/// Most warnings kept per student; the rest are only counted.
constexpr size_t kMaxKeptLintWarnings = 50;
/// Most characters of one warning's message kept.
constexpr size_t kMaxLintMessageChars = 300;

/// What one run of the lint tool gave: the score, and the first
/// kMaxKeptLintWarnings of its `warning_count` warnings.
struct LintOutcome {
  double score = 100.0;
  uint64_t warning_count = 0;
  std::vector<LintWarning> warnings;
};

/// The outcome of `config`'s command run on `file` as described above (a
/// score of 100 for a blank command, which runs nothing), or why there is
/// none.
Expected<LintOutcome, LintError> run_lint_tool(const LintConfig& config, const std::filesystem::path& file,
                                               const PythonExecutor& executor, uint64_t timeout_secs);

/// The score of run_lint_tool alone.
Expected<double, LintError> run_lint(const LintConfig& config, const std::filesystem::path& file,
                                     const PythonExecutor& executor, uint64_t timeout_secs);

/// The first `max` warnings of a lint tool's output, counted as
/// count_warnings counts them, for the student's file whose path the tool
/// was given as `path` (the file is shown as its name).
std::vector<LintWarning> lint_warnings(std::string_view output, std::string_view path, size_t max);

/// Warnings in a lint tool's output: the length of a JSON array making up
/// the whole output, else the number of non-blank lines.
uint64_t count_warnings(std::string_view output);

/// The score for `warnings` out of `max_warnings`.
double lint_score(uint64_t warnings, uint64_t max_warnings);

}  // namespace tf
