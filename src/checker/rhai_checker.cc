/*
 * Judges a case by evaluating a Rhai expression over the variables result, expected and context,
 * using a new engine for each call. Evaluation errors become failed checks.
 */
#include "checker/rhai_checker.h"

#include "rhai/engine.h"
#include "rhai/json_conversion.h"

namespace tf {

CheckOutput RhaiChecker::check(const CheckInput& input) const {
  rhai::Variables vars = {
      {"result", rhai::json_to_dynamic(input.result)},
      {"expected", rhai::json_to_dynamic(input.expected)},
      {"context", rhai::json_to_dynamic(input.context)},
  };
  auto value = rhai::Engine().eval(expression_, vars);
  if (!value.ok()) return {false, "Rhai evaluation error: " + value.error().to_string()};
  const rhai::Value& v = value.value().flat();
  // Nothing is converted to a boolean: an expression yielding 1 fails here with its type name.
  if (!v.is_bool()) return {false, "Rhai expression must return bool, got: " + std::string(rhai::type_name(v))};
  if (v.as_bool()) return {true, ""};
  return {false, "Rhai check failed: `" + expression_ + "` evaluated to false"};
}

}  // namespace tf
