#include "results/case_result.h"

namespace tf {

std::string_view status_text(TestStatus status) {
  switch (status) {
    case TestStatus::kPassed:
      return "passed";
    case TestStatus::kFailed:
      return "failed";
    case TestStatus::kMissing:
      return "missing";
    case TestStatus::kError:
      return "error";
    case TestStatus::kTimeout:
      return "timeout";
  }
  return "error";  // unreachable: every enumerator is handled above
}

}  // namespace tf
