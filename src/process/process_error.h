// ProcessError: why a child could not be started or waited for. Carries the
// operating-system error number and its text as shown in messages
// ("No such file or directory (os error 2)").
#pragma once

#include <string>

#include "base/text.h"

namespace tf {

enum class ProcessErrorCode {
  kSpawn,  // the child could not be started (program missing, exec failed, no pipes)
  kWait,   // waiting for the child or collecting its output failed
};

struct ProcessError {
  ProcessErrorCode code;
  int os_error;
  std::string message;  // os_error_text(os_error)

  static ProcessError spawn(int errnum) { return {ProcessErrorCode::kSpawn, errnum, os_error_text(errnum)}; }
  static ProcessError wait(int errnum) { return {ProcessErrorCode::kWait, errnum, os_error_text(errnum)}; }
};

}  // namespace tf
