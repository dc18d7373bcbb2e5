// The names a specification file and the command line may use: the keys
// of every table of the specification format (those load_spec reads plus
// the tool's own `points` and `hidden`), the built-in checkers and the
// grading curves. The audit compares what a teacher wrote against them.
#pragma once

#include <span>
#include <string_view>

namespace tf {

/// The tables of a specification file.
enum class SpecTable { top, meta, setup_step, test_case, check, parametrize, oracle, lint };

std::span<const std::string_view> known_keys(SpecTable table);

/// "exact", "text", "set_eq", "approx", "sorted", "contains".
std::span<const std::string_view> checker_names();

/// "linear", "sqrt", "log", "strict", "none".
std::span<const std::string_view> policy_names();

}  // namespace tf
