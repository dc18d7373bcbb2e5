#include "generate/oracle.h"

#include "generate/case_expander.h"
#include "json/json_text.h"
#include "rhai/engine.h"
#include "rhai/json_conversion.h"

namespace tf {
namespace {

const TestCase* find_origin(const TestSpec& spec, const std::string& name) {
  for (const TestCase& c : spec.cases) {
    if (c.parametrize && name.starts_with(c.name)) return &c;
  }
  return nullptr;
}

/// Runs the reference file like a student file, under a copy of the spec's
/// meta without vars. Its returned value (the result's JSON text) becomes
/// the expected value; an unreadable text removes it; no text keeps it.
bool apply_reference(const ReferenceRunner& run_reference, const TestSpec& spec, const std::string& reference,
                     TestCase& test_case) {
  TestSpec bare;
  bare.meta = spec.meta;
  std::optional<std::string> actual = run_reference(reference, bare, test_case);
  if (!actual) return false;
  auto value = parse_json(*actual);
  if (value) {
    test_case.expect = std::move(value).value();
    return true;
  }
  test_case.expect.reset();
  return false;
}

bool apply_rhai(const Parametrize& parametrize, const std::string& script, TestCase& test_case) {
  rhai::Variables vars;
  for (auto& [name, value] : bind_parameters(parametrize, test_case.args)) {
    vars.emplace_back(name, rhai::json_to_dynamic(value));
  }
  // A fresh engine per case; a compile or run-time error leaves the
  // expected value as it was.
  auto value = rhai::Engine().eval(script, vars);
  if (!value) return false;
  test_case.expect = rhai::dynamic_to_json(*value);
  return true;
}

OracleOutcome outcome(bool completed) { return completed ? OracleOutcome::kCompleted : OracleOutcome::kFailed; }

}  // namespace

OracleOutcome resolve_oracle(const TestSpec& spec, TestCase& test_case, const ReferenceRunner& run_reference) {
  const TestCase* origin = find_origin(spec, test_case.name);
  if (origin == nullptr) return OracleOutcome::kNone;
  const Oracle& oracle = origin->parametrize->oracle;
  if (oracle.reference) return outcome(apply_reference(run_reference, spec, *oracle.reference, test_case));
  if (oracle.rhai) return outcome(apply_rhai(*origin->parametrize, *oracle.rhai, test_case));
  if (oracle.check) {
    test_case.check = CheckMethod{*oracle.check};
    return OracleOutcome::kCompleted;
  }
  return OracleOutcome::kNone;
}

}  // namespace tf
