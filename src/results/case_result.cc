#include "results/case_result.h"

namespace tf {

std::string_view status_text(TestStatus status) {
  switch (status) {
    case TestStatus::passed:
      return "passed";
    case TestStatus::failed:
      return "failed";
    case TestStatus::missing:
      return "missing";
    case TestStatus::error:
      return "error";
    case TestStatus::timeout:
      return "timeout";
  }
  return "error";  // unreachable: every enumerator is handled above
}

}  // namespace tf
