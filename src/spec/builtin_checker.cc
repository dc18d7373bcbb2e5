/*
 * Converts between checker names and enumerators through one shared table, so both directions
 * agree on the spelling.
 */
#include "spec/builtin_checker.h"

namespace tf {

std::optional<BuiltinChecker> parse_builtin_checker(std::string_view name) { return kCheckerNames.parse(name); }

std::string_view builtin_checker_name(BuiltinChecker checker) { return kCheckerNames.name(checker); }

std::span<const std::string_view> builtin_checker_names() { return kCheckerNames.all(); }

}  // namespace tf
