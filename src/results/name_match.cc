/*
 * Joins the kind's serialized name with both quoted names, asked first.
 */
#include "results/name_match.h"

namespace tf {

std::string name_match_text(const NameMatch& match) {
  return std::string(kNameKindNames.name(match.kind)) + " '" + match.asked + "' \u2192 '" + match.used + "'";
}

}  // namespace tf
