// GradingKeys: the keys of a specification file that only the teacher's
// tool reads: `points` on [meta] (the specification's worth) or on a case
// (that case's worth), and `hidden = true` on a case (kept out of what
// students see). load_spec and the run ignore these keys like any other key
// they do not know, so reports and grades do not depend on them.
//
// The reader is strict where load_spec is silent: a `points` that is not a
// non-negative number or a `hidden` that is not a boolean is an error, so a
// typo never quietly changes a student's score. Other problems of the file
// (TOML syntax, schema) are load_spec's to report; here they leave the keys
// empty. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace tf {

struct CaseGradingKeys {
  std::optional<double> points;
  bool hidden = false;
};

struct GradingKeys {
  /// `points` of [meta]: the specification's total.
  std::optional<double> points;
  /// One entry per [[cases]] table, in file order.
  std::vector<CaseGradingKeys> cases;
};

/// Reads the keys from the text of a specification file. `file_label` names
/// the file in messages: "`points` in case 2 of 02_mean.toml must be a
/// non-negative number".
Expected<GradingKeys> read_grading_keys(std::string_view text, std::string_view file_label);

}  // namespace tf
