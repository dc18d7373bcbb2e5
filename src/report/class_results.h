// ClassResults: the figures every output of the teacher's tool shows,
// computed once from the graded reports and the test suite: per student
// the grade, passed and total cases, points, lint score, per-specification
// tallies and the first problem; per specification the class's pass rate;
// the cases the class found hardest; and the names used in place of the
// ones the specifications ask for, with the specifications whose name most
// of the class missed. The summary table, grades.csv,
// report.html and Gradescope's results all read this instead of counting
// again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "report/test_suite.h"
#include "results/grading_policy.h"
#include "results/name_match.h"
#include "results/student_report.h"

namespace tf {

struct SpecTally {
  uint64_t passed = 0;
  uint64_t total = 0;
  double points = 0;
  double max_points = 0;
};

/// A name used in place of one a specification asks for.
struct SpecNameMatch {
  size_t spec_index = 0;
  NameMatch match;

  friend bool operator==(const SpecNameMatch&, const SpecNameMatch&) = default;
  friend auto operator<=>(const SpecNameMatch&, const SpecNameMatch&) = default;
};

/// One such name across the class: which students' code ran under it.
struct NameMatchStat {
  SpecNameMatch name;
  /// In student id order.
  std::vector<std::string> students;
};

/// A specification's file or function that most of the class (more than
/// half the students) had found by similarity: the name in the
/// specification is more likely wrong than theirs.
struct ProbableTypo {
  size_t spec_index = 0;
  NameKind kind = NameKind::kFunction;
  std::string asked;
  /// Students whose code ran under another name, of `class_size`.
  uint64_t students = 0;
  uint64_t class_size = 0;
};

struct StudentRow {
  const StudentReport* report = nullptr;  // points into the graded reports
  double grade = 0;
  double points = 0;
  double max_points = 0;
  /// One per specification of the suite, in suite order.
  std::vector<SpecTally> specs;
  /// "spec › case: gist of the message" of the first case that did not
  /// pass; empty when every case passed.
  std::string first_problem;
  /// The names used in place of asked ones, once each, in suite order.
  std::vector<SpecNameMatch> name_matches;
};

/// One case across the class.
struct CaseStat {
  size_t spec_index = 0;
  std::string case_name;
  uint64_t passed = 0;
  uint64_t attempts = 0;
  /// The failure message most students got (its gist), for the class page.
  std::string common_problem;
};

struct ClassResults {
  GradingCurve policy = GradingCurve::kLinear;
  /// Specification names, in suite order.
  std::vector<std::string> spec_names;
  /// Sorted by student id, like the graded reports.
  std::vector<StudentRow> students;
  /// The class's tally per specification (passed and total over every
  /// student).
  std::vector<SpecTally> spec_totals;
  /// Cases not every student passed, lowest pass rate first, at most
  /// kHardestCases of them.
  std::vector<CaseStat> hardest;
  bool has_points = false;
  /// Every name used in place of an asked one, in suite order, then by
  /// kind, asked and used name.
  std::vector<NameMatchStat> name_matches;
  /// In suite order.
  std::vector<ProbableTypo> probable_typos;
  /// The string-hash seed the students' code ran with, when known.
  std::optional<uint32_t> seed;
  /// The run's fingerprint (shard/run_fingerprint.h) in its JSON form, so
  /// that a later regrade of some students can tell whether it grades as
  /// this run did; null when unknown.
  Json fingerprint;
};

/// How many cases the class page lists as hardest.
constexpr size_t kHardestCases = 10;

/// The last non-empty line of a failure message: the line that says what
/// went wrong (a syntax error's message ends with its gist).
std::string message_gist(const std::string& message);

/// "Lab 5: function 'calc_sum' → 'calcSum'".
std::string spec_name_match_text(const ClassResults& results, const SpecNameMatch& name);

/// The warning about a probable typo in a specification, one line.
std::string probable_typo_text(const ClassResults& results, const ProbableTypo& typo);

/// `reports` must outlive the result (rows point into it).
ClassResults summarize_class(const std::vector<StudentReport>& reports, const TestSuite& suite,
                             GradingCurve policy);

}  // namespace tf
