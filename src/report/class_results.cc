/*
 * Turns the graded reports of a class into the figures that the outputs share. One pass over the
 * reports fills a row per student, adds each row's tallies to the class totals, and counts passes
 * and failure messages per case, keyed by position in the suite. Those counters then become the
 * ranked list of hard cases, and the finished rows are scanned for names used in place of asked
 * ones. That scan comes last because it reads the rows' deduplicated matches and needs the full
 * class size.
 */
#include "report/class_results.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/text.h"

namespace tf {
namespace {

// The defaulted comparison orders by specification, then case, so walking a map with this key
// visits the cases in suite order.
struct CaseKey {
  size_t spec_index;
  size_t case_index;
  auto operator<=>(const CaseKey&) const = default;
};

struct CaseCounter {
  std::string name;
  uint64_t passed = 0;
  uint64_t attempts = 0;
  std::map<std::string, uint64_t> problems;  // gist -> how many students got it
};

// On a tie the alphabetically first text wins, since the map is sorted and only a strictly larger
// count replaces the best. An empty map gives an empty string.
std::string most_common(const std::map<std::string, uint64_t>& counts) {
  std::string best;
  uint64_t best_count = 0;
  for (const auto& [text, count] : counts) {
    if (count > best_count) {
      best = text;
      best_count = count;
    }
  }
  return best;
}

}  // namespace

std::string message_gist(const std::string& message) {
  // Trimming first keeps trailing blank lines from being taken as the last line: "a\nb\n\n" gives
  // "b". A message of white space alone gives an empty string.
  std::string_view rest = trim(message);
  size_t nl = rest.rfind('\n');
  std::string_view last = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
  return std::string(trim(last));
}

std::string spec_name_match_text(const ClassResults& results, const SpecNameMatch& name) {
  const std::string spec =
      name.spec_index < results.spec_names.size() ? results.spec_names[name.spec_index] : "?";
  return spec + ": " + name_match_text(name.match);
}

std::string probable_typo_text(const ClassResults& results, const ProbableTypo& typo) {
  const std::string spec = typo.spec_index < results.spec_names.size() ? results.spec_names[typo.spec_index] : "?";
  const std::string kind(kNameKindNames.name(typo.kind));
  return "specification '" + spec + "': " + std::to_string(typo.students) + " of " + std::to_string(typo.class_size) +
         " students have no " + kind + " named '" + typo.asked + "' and were graded with a similar name; the " +
         kind + " name in the specification is probably a typo (exact_names = true in [meta] turns similar "
         "names off)";
}

namespace {

/// Names used in place of asked ones over the class, and the
/// specifications whose name more than half the class missed.
void count_name_matches(ClassResults& out) {
  std::map<SpecNameMatch, std::vector<std::string>> users;
  // (spec, kind, asked) -> students who needed another name for it.
  std::map<std::tuple<size_t, NameKind, std::string>, uint64_t> missed;
  for (const StudentRow& row : out.students) {
    // A set, so a student whose code ran under two different names for the same asked one counts
    // once toward the class share.
    std::set<std::tuple<size_t, NameKind, std::string>> mine;
    for (const SpecNameMatch& name : row.name_matches) {
      users[name].push_back(row.report->student_id);
      mine.emplace(name.spec_index, name.match.kind, name.match.asked);
    }
    for (const auto& key : mine) missed[key] += 1;
  }
  // The map's order gives the documented sorting. Each student list is moved out, so `users` must
  // not be read after this loop.
  for (auto& [name, students] : users) out.name_matches.push_back(NameMatchStat{name, std::move(students)});
  const uint64_t class_size = out.students.size();
  for (const auto& [key, count] : missed) {
    // Exactly half is not enough: in a class of 10, 5 students give 10 <= 10 and are skipped,
    // while 6 give 12 and are reported.
    if (2 * count <= class_size) continue;
    const auto& [spec_index, kind, asked] = key;
    out.probable_typos.push_back(ProbableTypo{spec_index, kind, asked, count, class_size});
  }
}

}  // namespace

ClassResults summarize_class(const std::vector<StudentReport>& reports, const TestSuite& suite,
                             GradingCurve policy) {
  ClassResults out;
  // The curve the grades were made with ("auto" stands for points or
  // linear).
  out.policy = resolve_grading_curve(policy, reports);
  out.has_points = suite.scores.has_points();
  for (const TestSpec& spec : suite.specs) out.spec_names.push_back(spec.meta.name);
  out.spec_totals.resize(suite.specs.size());
  std::map<CaseKey, CaseCounter> counters;

  for (const StudentReport& report : reports) {
    StudentRow row;
    row.report = &report;
    // A report without a final grade counts as 0.
    row.grade = report.final_grade.value_or(0.0);
    row.specs.resize(suite.specs.size());
    for (size_t s = 0; s < report.test_results.size(); ++s) {
      const TestResult& result = report.test_results[s];
      SpecTally tally;
      for (size_t c = 0; c < result.cases.size(); ++c) {
        const CaseResult& case_result = result.cases[c];
        const CaseScore score = suite.scores.score(s, c, result.cases.size());
        const bool passed = case_result.status == TestStatus::kPassed;
        tally.total += 1;
        tally.max_points += score.points;
        if (passed) {
          tally.passed += 1;
          tally.points += score.points;
        }
        std::string gist;
        if (!passed) {
          gist = problem_label(case_result);
          if (row.first_problem.empty()) row.first_problem = result.spec_name + " \u203a " + case_result.case_name + ": " + gist;
        }
        for (const NameMatch& match : case_result.name_matches) {
          const SpecNameMatch name{s, match};
          if (std::find(row.name_matches.begin(), row.name_matches.end(), name) == row.name_matches.end()) {
            row.name_matches.push_back(name);
          }
        }
        CaseCounter& counter = counters[{s, c}];
        // Results are matched across students by position alone; the name shown is the first
        // non-empty one met.
        if (counter.name.empty()) counter.name = case_result.case_name;
        counter.attempts += 1;
        if (passed) counter.passed += 1;
        else counter.problems[gist] += 1;
      }
      row.points += tally.points;
      row.max_points += tally.max_points;
      // `spec_totals` has the same size as `row.specs`, so this one check guards both.
      if (s < row.specs.size()) {
        row.specs[s] = tally;
        out.spec_totals[s].passed += tally.passed;
        out.spec_totals[s].total += tally.total;
        out.spec_totals[s].points += tally.points;
        out.spec_totals[s].max_points += tally.max_points;
      }
    }
    out.students.push_back(std::move(row));
  }

  for (const auto& [key, counter] : counters) {
    if (counter.passed == counter.attempts) continue;
    out.hardest.push_back({key.spec_index, counter.name, counter.passed, counter.attempts, most_common(counter.problems)});
  }
  // Lowest pass rate first; among equals, suite order.
  std::stable_sort(out.hardest.begin(), out.hardest.end(), [](const CaseStat& a, const CaseStat& b) {
    // Compares the pass rates by cross-multiplying, which avoids division and rounding: 1 of 3
    // sorts before 2 of 5 because 1 * 5 < 2 * 3.
    return a.passed * b.attempts < b.passed * a.attempts;
  });
  // Cut only after sorting, so that the cases dropped are the ones with the highest pass rates.
  if (out.hardest.size() > kHardestCases) out.hardest.resize(kHardestCases);
  count_name_matches(out);
  return out;
}

}  // namespace tf
