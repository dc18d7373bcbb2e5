// RhaiChecker: judges a returned value with a teacher's Rhai expression.
//
// Each check evaluates the expression (statements allowed) with three
// ordinary variables in scope, in this order: `result`, `expected` and
// `context`, converted from JSON. The expression must produce a boolean:
// true passes; false fails with "Rhai check failed: `{expr}` evaluated to
// false"; any other value fails with "Rhai expression must return bool,
// got: {type}"; a syntax or evaluation error fails with "Rhai evaluation
// error: {error}". Every check parses anew and shares nothing, so checks
// may run on several threads at once. An endless expression is stopped by
// the interpreter's operation limit and reported as an evaluation error.
#pragma once

#include <string>

#include "checker/checker.h"

namespace tf {

class RhaiChecker : public Checker {
 public:
  explicit RhaiChecker(std::string expression) : expression_(std::move(expression)) {}

  CheckOutput check(const CheckInput& input) const override;

  const std::string& expression() const { return expression_; }

 private:
  std::string expression_;
};

}  // namespace tf
