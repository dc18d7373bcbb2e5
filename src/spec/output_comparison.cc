/*
 * Builds an OutputComparison one name at a time and words the result for messages. Callers feed
 * each returned value into the next add_output_comparison call, and settings only ever become more
 * lenient.
 */
#include "spec/output_comparison.h"

#include <algorithm>
#include <iterator>

namespace tf {
namespace {

constexpr std::string_view kNames[] = {"exact", "trailing_whitespace", "whitespace", "case"};

}  // namespace

std::span<const std::string_view> output_comparison_names() { return kNames; }

std::string output_comparison_names_text(std::string_view conjunction) {
  std::string text;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    // With four names, the second and third get a comma before them and the last gets the
    // conjunction.
    if (i > 0) text += i + 1 == std::size(kNames) ? " " + std::string(conjunction) + " " : ", ";
    text += "`" + std::string(kNames[i]) + "`";
  }
  return text;
}

std::optional<OutputComparison> add_output_comparison(OutputComparison comparison, std::string_view name) {
  if (name == "exact") return comparison;
  if (name == "trailing_whitespace") {
    // Relies on the enumerators running from strict to lenient: after "whitespace", a later
    // "trailing_whitespace" leaves kAll in place.
    comparison.space = std::max(comparison.space, SpaceRule::kTrailing);
  } else if (name == "whitespace") {
    comparison.space = SpaceRule::kAll;
  } else if (name == "case") {
    comparison.ignore_case = true;
  } else {
    return std::nullopt;
  }
  return comparison;
}

std::string output_comparison_text(OutputComparison comparison) {
  std::string ignored;
  switch (comparison.space) {
    case SpaceRule::kExact: break;
    case SpaceRule::kTrailing: ignored = "trailing white space"; break;
    case SpaceRule::kAll: ignored = "white space"; break;
  }
  if (comparison.ignore_case) ignored += ignored.empty() ? "letter case" : " and letter case";
  return ignored.empty() ? "" : "ignoring " + ignored;
}

}  // namespace tf
