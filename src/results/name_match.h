// NameMatch: a student's file or function used in place of the one a
// specification asks for, because no file or function has the asked name
// and this one's name is the closest. The execution paths record one on
// each case that used such a name; the reports list them for the teacher,
// who may find a typo in the specification that way, and for the student.
// Plain value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/enum_names.h"

namespace tf {

/// What was looked up by name, in this order.
enum class NameKind { kFile, kFunction };

inline constexpr EnumNames<NameKind, 2> kNameKindNames{{"file", "function"}};

struct NameMatch {
  NameKind kind = NameKind::kFunction;
  /// The name the specification asks for.
  std::string asked;
  /// The name of what was used instead.
  std::string used;

  friend bool operator==(const NameMatch&, const NameMatch&) = default;
  friend auto operator<=>(const NameMatch&, const NameMatch&) = default;
};

/// "function 'calc_sum' → 'calcSum'": one line for a teacher's list.
std::string name_match_text(const NameMatch& match);

}  // namespace tf
