// The result of one test case: its status, what the student's code produced,
// what was expected and, when the case did not pass, why. The execution
// paths fill one CaseResult per case; reports and grading only read them.
// Plain value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "results/name_match.h"

namespace tf {

/// Outcome of one case, in this order. Only kPassed counts as a pass;
/// kMissing is recognised by consumers but no execution path produces it.
enum class TestStatus { kPassed, kFailed, kMissing, kError, kTimeout };

/// The serialized forms of the statuses, in enumerator order.
inline constexpr EnumNames<TestStatus, 5> kTestStatusNames{{"passed", "failed", "missing", "error", "timeout"}};

/// The serialized form of a status: "passed", "failed", "missing", "error"
/// or "timeout".
std::string_view status_text(TestStatus status);

/// Why a case did not pass. `details` is empty when there is nothing to add.
struct FailureDetail {
  std::string message;
  std::string details;
};

struct CaseResult {
  std::string case_name;
  /// Defaults to kError so that a result nobody judged never reads as a pass.
  TestStatus status = TestStatus::kError;
  /// Text of what the code produced, as a rule compact JSON text.
  std::optional<std::string> actual;
  /// Text of what was expected, as a rule compact JSON text.
  std::optional<std::string> expected;
  std::optional<FailureDetail> failure;
  /// Wall-clock time of the execution in whole milliseconds.
  std::optional<uint64_t> elapsed_ms;
  /// What the student should know even when the case passed: the file or
  /// function that was used because its name is close to the one asked for
  /// (one sentence per name).
  std::optional<std::string> note;
  /// The file and functions used in place of the asked ones (file first),
  /// as data for the teacher's reports; empty when every name was exact.
  std::vector<NameMatch> name_matches;
  /// The call the case makes, as Python would write it
  /// ("is_palindrome('racecar')", generated arguments included, long ones
  /// shortened with a trailing ellipsis); absent for a program case.
  std::optional<std::string> call;
  /// The standard input a program case is given, shortened the same way;
  /// absent when it is given none.
  std::optional<std::string> stdin_text;
  /// The class name of the exception the student's code raised
  /// ("ValueError", "SystemExit" for a call of exit()) or a program crashed
  /// with; absent when nothing was raised.
  std::optional<std::string> exception_type;
  /// The traceback of that exception as the student should read it: the
  /// frames of the student's own files only, each with its source line,
  /// files named relative to the submission, the exception line last.
  std::optional<std::string> traceback;
  /// The start of what the student's code printed (a function case: its
  /// standard output and error; a program case: its standard error without
  /// the traceback); absent when it printed nothing or the case passed.
  std::optional<std::string> student_output;
  /// The case did not run because the student's file could not be loaded
  /// (a syntax error, an error or exit() in its top-level code): every case
  /// of the specification then fails the same way, and pages say it once.
  bool load_failed = false;
};

/// A short label of why a case did not pass, for tables over the class:
/// "crashed: ZeroDivisionError" for a program whose output differed
/// because it crashed, else the last line of the failure message, else the
/// status text. Empty for a passed case.
std::string problem_label(const CaseResult& result);

/// The failure message of a program case whose output was not the
/// expected one (perhaps followed by how it was compared); problem_label
/// tells a crash apart by the exception.
inline constexpr std::string_view kStdoutMismatch = "stdout mismatch";

}  // namespace tf
