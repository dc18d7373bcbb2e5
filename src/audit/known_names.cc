/*
 * Keeps one constant list of keys per kind of table and hands out the matching one as a span. The
 * lists have static storage, so a span stays valid for the whole run without a copy. The audit
 * reports a key that its list lacks as unknown, and the order within a list decides which of two
 * equally close names nearest_name suggests.
 */
#include "audit/known_names.h"

namespace tf {
namespace {

constexpr std::string_view kTopKeys[] = {"meta", "vars", "setup", "cases", "lint"};
constexpr std::string_view kMetaKeys[] = {"name",    "file",      "language",        "function",
                                          "compile", "imports",   "copy_refs",       "allowed_imports",
                                          "points",  "exact_names", "compare"};
constexpr std::string_view kSetupKeys[] = {"id", "function", "args", "file"};
constexpr std::string_view kCaseKeys[] = {"name",  "id",      "args",        "expect",   "expect_error",
                                          "stdin", "expected_stdout", "check", "timeout", "parametrize",
                                          "function", "points", "hidden", "compare"};
constexpr std::string_view kCheckKeys[] = {"builtin", "rhai", "python", "exec", "wasm", "tolerance", "function"};
constexpr std::string_view kParametrizeKeys[] = {"count", "seed", "args", "oracle"};
constexpr std::string_view kOracleKeys[] = {"reference", "rhai", "check", "python"};
constexpr std::string_view kLintKeys[] = {"command", "max_warnings", "weight"};

}  // namespace

std::span<const std::string_view> known_keys(SpecTable table) {
  switch (table) {
    case SpecTable::kTop: return kTopKeys;
    case SpecTable::kMeta: return kMetaKeys;
    case SpecTable::kSetupStep: return kSetupKeys;
    case SpecTable::kTestCase: return kCaseKeys;
    case SpecTable::kCheck: return kCheckKeys;
    case SpecTable::kParametrize: return kParametrizeKeys;
    case SpecTable::kOracle: return kOracleKeys;
    case SpecTable::kLint: return kLintKeys;
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // about an enumerator that has no case.
  return {};
}

}  // namespace tf
