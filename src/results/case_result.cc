/*
 * Gives the serialized status names and condenses a result into a short label, trying the most
 * specific reason first.
 */
#include "results/case_result.h"

#include "base/text.h"

namespace tf {

std::string_view status_text(TestStatus status) { return kTestStatusNames.name(status); }

std::string problem_label(const CaseResult& result) {
  if (result.status == TestStatus::kPassed) return "";
  if (!result.failure) return std::string(status_text(result.status));
  // Checked before the last line is taken, since the mismatch message alone would hide the crash.
  // Other failures keep their own message even with an exception present.
  if (result.exception_type && result.failure->message.starts_with(kStdoutMismatch)) {
    return "crashed: " + *result.exception_type;
  }
  std::string_view message = trim(result.failure->message);
  const size_t nl = message.rfind('\n');
  if (nl != std::string_view::npos) message = trim(message.substr(nl + 1));
  return std::string(message);
}

}  // namespace tf
