// OutputComparison: how a program case's printed output is compared with
// its `expected_stdout`. A specification chooses it with `compare`, on a
// case or on [meta] for every program case it holds, by one name or an
// array of names:
//
//   "exact"                byte for byte (the default);
//   "trailing_whitespace"  white space at the end of each line, and empty
//                          lines at the end of the output, do not count;
//   "whitespace"           only the words count: any run of white space
//                          (line ends included) separates two words;
//   "case"                 letter case does not count.
//
// "case" combines with either white-space rule; of the two white-space
// rules the more lenient wins, and "exact" adds nothing to a combination.
// The specification reader turns the names into this value once;
// checker/output_match.h compares with it. Pure functions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tf {

/// Which white space of a program's output counts.
enum class SpaceRule {
  kExact,     // every byte
  kTrailing,  // not at line ends, nor empty lines at the end
  kAll,       // only as a separator of words
};

struct OutputComparison {
  SpaceRule space = SpaceRule::kExact;
  bool ignore_case = false;

  bool exact() const { return space == SpaceRule::kExact && !ignore_case; }
  friend bool operator==(const OutputComparison&, const OutputComparison&) = default;
};

/// The names `compare` takes, in the order messages list them.
std::span<const std::string_view> output_comparison_names();

/// Every name in backquotes, the last two joined by `conjunction`:
/// "`exact`, `trailing_whitespace`, `whitespace` or `case`".
std::string output_comparison_names_text(std::string_view conjunction);

/// `comparison` with what the name `name` ignores added; nullopt for a
/// name that is none of output_comparison_names().
std::optional<OutputComparison> add_output_comparison(OutputComparison comparison, std::string_view name);

/// What the comparison leaves out, for feedback: "ignoring trailing white
/// space", "ignoring white space and letter case"; empty when exact.
std::string output_comparison_text(OutputComparison comparison);

}  // namespace tf
