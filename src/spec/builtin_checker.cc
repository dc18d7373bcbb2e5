#include "spec/builtin_checker.h"

#include "base/enum_names.h"

namespace tf {
namespace {

constexpr EnumNames<BuiltinChecker, 6> kCheckerNames{{"exact", "text", "set_eq", "approx", "sorted", "contains"}};

}  // namespace

std::optional<BuiltinChecker> parse_builtin_checker(std::string_view name) { return kCheckerNames.parse(name); }

std::string_view builtin_checker_name(BuiltinChecker checker) { return kCheckerNames.name(checker); }

std::span<const std::string_view> builtin_checker_names() { return kCheckerNames.all(); }

}  // namespace tf
