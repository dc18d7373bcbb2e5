// BuiltinChecker: the checkers a specification names ("approx" in
// `check = "approx"` or in a check table's `builtin`). The specification
// reader turns the name into this enum once; the checker subsystem makes
// the checker of each, and the audit suggests the nearest name for a typo.
// Pure functions.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/enum_names.h"

namespace tf {

enum class BuiltinChecker {
  kExact,     // kind-strict JSON equality
  kText,      // texts equal after normalizing white space
  kSetEq,     // arrays equal as multisets
  kApprox,    // numbers within a tolerance
  kSorted,    // an array in non-decreasing order
  kContains,  // the expected text occurs in the result's
};

/// The checkers' names, in enumerator order.
inline constexpr EnumNames<BuiltinChecker, 6> kCheckerNames{{"exact", "text", "set_eq", "approx", "sorted", "contains"}};

/// The checker a name gives ("exact", "text", "set_eq", "approx", "sorted",
/// "contains"), compared exactly; nullopt for any other name.
std::optional<BuiltinChecker> parse_builtin_checker(std::string_view name);

/// The checker's name, as parse_builtin_checker reads it.
std::string_view builtin_checker_name(BuiltinChecker checker);

/// Every checker's name, in enumerator order: for suggesting the nearest
/// one to a misspelt name.
std::span<const std::string_view> builtin_checker_names();

}  // namespace tf
