#include "audit/known_names.h"

namespace tf {
namespace {

constexpr std::string_view kTopKeys[] = {"meta", "vars", "setup", "cases", "lint"};
constexpr std::string_view kMetaKeys[] = {"name",    "file",      "language",        "function",
                                          "compile", "imports",   "copy_refs",       "allowed_imports",
                                          "points"};
constexpr std::string_view kSetupKeys[] = {"id", "function", "args", "file"};
constexpr std::string_view kCaseKeys[] = {"name",  "id",      "args",        "expect",   "expect_error",
                                          "stdin", "expected_stdout", "check", "timeout", "parametrize",
                                          "function", "points", "hidden"};
constexpr std::string_view kCheckKeys[] = {"builtin", "rhai", "python", "exec", "wasm", "tolerance", "function"};
constexpr std::string_view kParametrizeKeys[] = {"count", "seed", "args", "oracle"};
constexpr std::string_view kOracleKeys[] = {"reference", "rhai", "check", "python"};
constexpr std::string_view kLintKeys[] = {"command", "max_warnings", "weight"};

constexpr std::string_view kCheckers[] = {"exact", "text", "set_eq", "approx", "sorted", "contains"};
constexpr std::string_view kPolicies[] = {"linear", "sqrt", "log", "strict", "none"};

}  // namespace

std::span<const std::string_view> known_keys(SpecTable table) {
  switch (table) {
    case SpecTable::top: return kTopKeys;
    case SpecTable::meta: return kMetaKeys;
    case SpecTable::setup_step: return kSetupKeys;
    case SpecTable::test_case: return kCaseKeys;
    case SpecTable::check: return kCheckKeys;
    case SpecTable::parametrize: return kParametrizeKeys;
    case SpecTable::oracle: return kOracleKeys;
    case SpecTable::lint: return kLintKeys;
  }
  return {};
}

std::span<const std::string_view> checker_names() { return kCheckers; }

std::span<const std::string_view> policy_names() { return kPolicies; }

}  // namespace tf
