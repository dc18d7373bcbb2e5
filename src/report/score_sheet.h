// ScoreSheet: what each executed case of a tests directory is worth and
// whether students may see it, from the `points` and `hidden` keys of the
// specification files (see spec/grading_keys.h).
//
// Worth is counted per executed case, the unit of a report: a parametrized
// case with `count` 5 runs as five cases. Without any `points` in a
// specification every executed case is worth one point. A case's own
// `points` is its worth, split evenly over the cases it generates. The
// `points` of [meta] is the specification's total: what the cases with
// their own points leave of it is spread evenly over the other executed
// cases. `hidden` on a case hides every case it generates.
//
// Plain values; built once before a run, read afterwards.
#pragma once

#include <cstddef>
#include <vector>

#include "base/expected.h"
#include "results/student_report.h"
#include "spec/grading_keys.h"
#include "spec/test_spec.h"

namespace tf {

struct CaseScore {
  double points = 1.0;
  bool hidden = false;
};

/// The scores of one specification's executed cases, in execution order.
struct SpecScores {
  std::vector<CaseScore> cases;
  /// Whether the file gave `points` anywhere.
  bool has_points = false;

  double max_points() const;
};

class ScoreSheet {
 public:
  ScoreSheet() = default;
  explicit ScoreSheet(std::vector<SpecScores> specs) : specs_(std::move(specs)) {}

  /// The score of case `case_index` of specification `spec_index` in a
  /// report whose result for that specification holds `result_count`
  /// cases. A report that does not match the specification (it ran other
  /// cases) counts one visible point per case.
  CaseScore score(size_t spec_index, size_t case_index, size_t result_count) const;

  /// Whether any specification gave `points`.
  bool has_points() const;

  const std::vector<SpecScores>& specs() const { return specs_; }

 private:
  std::vector<SpecScores> specs_;
};

/// Records on `report` what each of its cases is worth
/// (TestResult::case_points, as ScoreSheet::score gives it) and which of
/// its specifications declare points, so that grading, results.json and
/// the Python results carry the points.
void score_report(StudentReport& report, const ScoreSheet& sheet);

/// The scores of one specification. `file_label` names the file in the
/// error: case points that add up to more than the `points` of [meta], or,
/// when every case has its own, to a different total.
Expected<SpecScores> score_spec(const TestSpec& spec, const GradingKeys& keys, const std::string& file_label);

}  // namespace tf
