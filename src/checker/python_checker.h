// PythonChecker: a teacher's checker script judging a returned value. The
// script runs as an ordinary child process (the teacher's own code: no
// sandbox, the host's environment and working directory), reads one JSON
// document {"result":...,"expected":...,"context":...} on standard input and
// answers on standard output with {"pass": bool, "message": text} or
// [pass] / [pass, message]. Every problem becomes a failed check with one of
// the fixed messages; check() never throws.
//
// The script's output is drained while it runs and the input is written
// under the same time limit, so neither a chatty script nor one that never
// reads can block the check; a script still running at its limit is killed
// and reaped.
//
// Thread safety: check() is const and may run on several checkers at once;
// one PythonChecker is meant for one case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "checker/checker.h"
#include "process/cancel_token.h"
#include "process/process_runner.h"

namespace tf {

class PythonChecker : public Checker {
 public:
  /// How long a script may run, in seconds, input writing included.
  static constexpr uint64_t kTimeoutSecs = 10;

  /// A checker for the script at `script` (a path, as written in the
  /// specification), run with "python3".
  explicit PythonChecker(std::string script);

  /// The same checker run with interpreter command `python_cmd`.
  PythonChecker with_python_cmd(std::string python_cmd) &&;
  /// The same checker with another time limit.
  PythonChecker with_timeout_secs(uint64_t secs) &&;
  /// The same checker starting its script through `runner` and stopping it
  /// when `cancel` (may be null) fires. Both must outlive the checker.
  PythonChecker with_runner(ProcessRunner& runner, const CancelToken* cancel) &&;

  CheckOutput check(const CheckInput& input) const override;

  const std::string& script() const { return script_; }
  const std::string& python_cmd() const { return python_cmd_; }
  uint64_t timeout_secs() const { return timeout_secs_; }

 private:
  std::string script_;
  std::string python_cmd_ = "python3";
  uint64_t timeout_secs_ = kTimeoutSecs;
  ProcessRunner* runner_ = &system_process_runner();
  const CancelToken* cancel_ = nullptr;
};

/// The input document: compact JSON with the members in the order
/// "result", "expected", "context", no trailing line feed.
std::string checker_input_text(const CheckInput& input);

/// Reads a script's answer: exactly one JSON value, an object with a boolean
/// "pass" and an optional string "message" (other members ignored, none
/// given twice), or an array [pass] or [pass, message]. The error is the
/// reader's text, e.g. "missing field `pass` at line 1 column 16".
Expected<CheckOutput> parse_checker_answer(std::string_view text);

}  // namespace tf
