/*
 * Turns the grading keys of each specification into per-case scores and copies their points onto
 * student reports. score_spec builds one flat list per specification, in which a parametrized case
 * takes as many entries as it runs, and ScoreSheet holds those lists by specification index.
 * score_report then looks up every result by position, so both sides must keep specifications and
 * cases in the same order.
 */
#include "report/score_sheet.h"

#include <cmath>
#include <cstdio>

namespace tf {
namespace {

// Point totals compare equal within this margin: 0.1 + 0.2 must match 0.3.
constexpr double kPointsEpsilon = 1e-9;

std::string points_text(double points) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", points);
  return buf;
}

// Executed cases of one written case.
size_t executed_count(const TestCase& c) { return c.parametrize ? c.parametrize->count : 1; }

}  // namespace

double SpecScores::max_points() const {
  double total = 0;
  for (const CaseScore& c : cases) total += c.points;
  return total;
}

CaseScore ScoreSheet::score(size_t spec_index, size_t case_index, size_t result_count) const {
  if (spec_index >= specs_.size()) return {};
  const SpecScores& spec = specs_[spec_index];
  // Position is the only link between a result and its scores, so a differing count rejects the
  // whole list rather than pairing scores with the wrong cases.
  if (spec.cases.size() != result_count || case_index >= result_count) return {};
  return spec.cases[case_index];
}

bool ScoreSheet::has_points() const {
  for (const SpecScores& spec : specs_) {
    if (spec.has_points) return true;
  }
  return false;
}

void score_report(StudentReport& report, const ScoreSheet& sheet) {
  for (size_t s = 0; s < report.test_results.size(); ++s) {
    TestResult& result = report.test_results[s];
    result.declares_points = s < sheet.specs().size() && sheet.specs()[s].has_points;
    result.case_points.clear();
    for (size_t c = 0; c < result.cases.size(); ++c) {
      result.case_points.push_back(sheet.score(s, c, result.cases.size()).points);
    }
  }
}

Expected<SpecScores> score_spec(const TestSpec& spec, const GradingKeys& keys, const std::string& file_label) {
  SpecScores scores;
  scores.has_points = keys.points.has_value();
  double explicit_total = 0;
  size_t shared_cases = 0;  // executed cases without points of their own
  for (size_t i = 0; i < spec.cases.size(); ++i) {
    const CaseGradingKeys own = i < keys.cases.size() ? keys.cases[i] : CaseGradingKeys{};
    const size_t count = executed_count(spec.cases[i]);
    if (own.points) {
      scores.has_points = true;
      explicit_total += *own.points;
    } else {
      shared_cases += count;
    }
    for (size_t k = 0; k < count; ++k) {
      // A case worth 6 points with a count of 3 adds three entries of 2. The 1.0 stands unless
      // [meta] gives a total, which overwrites it below.
      const double points = own.points ? *own.points / static_cast<double>(count) : 1.0;
      scores.cases.push_back({points, own.hidden});
    }
  }
  if (!keys.points) return scores;
  const double remainder = *keys.points - explicit_total;
  if (remainder < -kPointsEpsilon) {
    return unexpected("case points in " + file_label + " add up to " + points_text(explicit_total) +
                      ", more than the `points` of [meta] (" + points_text(*keys.points) + ")");
  }
  // Nobody is left to take the remainder, so the totals must agree unless there are no cases at
  // all. Returning here also keeps the division below from a zero divisor.
  if (shared_cases == 0) {
    if (std::abs(remainder) > kPointsEpsilon && !spec.cases.empty()) {
      return unexpected("case points in " + file_label + " add up to " + points_text(explicit_total) +
                        ", not the `points` of [meta] (" + points_text(*keys.points) + ")");
    }
    return scores;
  }
  // Spread what is left over the cases without points of their own.
  size_t index = 0;
  for (size_t i = 0; i < spec.cases.size(); ++i) {
    const bool own = i < keys.cases.size() && keys.cases[i].points;
    // The index advances over cases with their own points too, because it retraces the flat list
    // built above.
    for (size_t k = 0; k < executed_count(spec.cases[i]); ++k, ++index) {
      // With a total of 10, one case worth 4 and three shared cases, each of the three gets (10 -
      // 4) / 3 = 2. The max lifts a remainder slightly below zero, which the margin lets through,
      // to 0.
      if (!own) scores.cases[index].points = std::max(remainder, 0.0) / static_cast<double>(shared_cases);
    }
  }
  return scores;
}

}  // namespace tf
