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

#include "results/name_match.h"

namespace tf {

/// Outcome of one case, in this order. Only kPassed counts as a pass;
/// kMissing is recognised by consumers but no execution path produces it.
enum class TestStatus { kPassed, kFailed, kMissing, kError, kTimeout };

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
};

}  // namespace tf
