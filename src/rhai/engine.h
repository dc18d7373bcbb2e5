// Engine: the entry point of the Rhai interpreter.
//
// `eval` parses a script, optimises it as Rhai's default engine does (see
// optimizer.h) and evaluates it with host variables pushed into its scope
// in the given order, as ordinary mutable variables (this is how
// checks see `result`, `expected`, `context`, and oracles their
// parameters). Every failure, a syntax error or a run-time error, comes
// back as an `Error` value whose `to_string()` is Rhai's own text; nothing
// is thrown out of `eval`.
//
// An Engine holds only options and may be shared by threads; each call
// parses and evaluates independently.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "rhai/error.h"
#include "rhai/interpreter.h"
#include "rhai/value.h"

namespace tf::rhai {

using Variables = std::vector<std::pair<std::string, Value>>;

class Engine {
 public:
  explicit Engine(EvalOptions options = {}) : options_(std::move(options)) {}

  /// Parses and evaluates `script` with `vars` in scope.
  Expected<Value, Error> eval(std::string_view script, const Variables& vars = {}) const;

  /// Parses only: the syntax error, if any.
  Expected<bool, Error> check_syntax(std::string_view script) const;

 private:
  EvalOptions options_;
};

}  // namespace tf::rhai
