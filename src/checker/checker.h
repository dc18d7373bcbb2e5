// The checker interface: a checker decides whether the value a student's
// code returned is acceptable for one case. A checker is created for one
// case, used and destroyed; implementations never throw and report every
// problem as a failed check with a message.
#pragma once

#include <memory>
#include <string>

#include "json/json_value.h"

namespace tf {

/// What a checker judges. `context` is always null from this system's
/// callers.
struct CheckInput {
  Json result;
  Json expected;
  Json context;
};

/// The verdict: `message` says why a check failed (empty when it passed,
/// for the built-in checkers).
struct CheckOutput {
  bool pass = false;
  std::string message;
};

class Checker {
 public:
  virtual ~Checker() = default;
  virtual CheckOutput check(const CheckInput& input) const = 0;
};

using CheckerPtr = std::unique_ptr<Checker>;

}  // namespace tf
