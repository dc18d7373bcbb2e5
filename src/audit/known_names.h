// The keys a specification file may use: those of every table of the
// specification format (those load_spec reads plus the tool's own `points`
// and `hidden`). The audit compares what a teacher wrote against them; the
// names of the built-in checkers are spec/builtin_checker.h's.
#pragma once

#include <span>
#include <string_view>

namespace tf {

/// The tables of a specification file.
enum class SpecTable { kTop, kMeta, kSetupStep, kTestCase, kCheck, kParametrize, kOracle, kLint };

std::span<const std::string_view> known_keys(SpecTable table);

}  // namespace tf
