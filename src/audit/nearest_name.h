// The "did you mean" of the tool's messages: the known name closest to a
// misspelt one, by edit distance (insertions, deletions, substitutions and
// swaps of neighbours each count one). Pure function.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tf {

/// Optimal string alignment distance between two byte strings.
size_t edit_distance(std::string_view a, std::string_view b);

/// The candidate nearest to `word`, if it is close enough to be a likely
/// typo: at most a third of the longer name in edits (at least one).
/// Ties go to the earlier candidate.
std::optional<std::string> nearest_name(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace tf
