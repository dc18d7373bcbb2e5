// Everything a run found out about one student: one TestResult per test
// specification (in specification order), each holding one CaseResult per
// executed case, an optional lint score and, after grading, a final grade.
// The orchestrator builds a report complete with `final_grade` absent;
// the tool records what each case is worth (the `points` of the
// specifications, report/score_sheet.h) and grading sets `final_grade`;
// nothing else changes it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/case_result.h"

namespace tf {

/// The results of one specification for one student, cases in execution
/// order.
struct TestResult {
  std::string spec_name;
  std::vector<CaseResult> cases;
  /// What each case is worth, in the order of `cases`. Empty (or of
  /// another length) when nobody scored the cases: each is then worth one
  /// point.
  std::vector<double> case_points;
  /// Whether the specification declares `points` anywhere; any such
  /// specification makes the "auto" curve grade by points.
  bool declares_points = false;
  /// Why a setup script of the specification failed for this student
  /// (empty when none did): the run lists each distinct reason once among
  /// its warnings. Not kept in results.json; the cases it skipped say it.
  std::string setup_failure;

  /// Points of the passed cases.
  double points() const;
  /// Points of every case.
  double max_points() const;
};

/// One warning of the lint tool, as the student reads it: the file's name
/// within the submission, the line when the tool gave one, and its words.
struct LintWarning {
  std::string file;
  std::optional<uint64_t> line;
  std::string message;

  /// "file:line: message", or "file: message" without a line.
  std::string text() const;
};

struct StudentReport {
  std::string student_id;
  /// Display name, where the layout of the submissions carries one.
  std::optional<std::string> student_name;
  std::vector<TestResult> test_results;
  std::optional<double> final_grade;
  /// Name of the execution back end ("python" after a run).
  std::optional<std::string> backend_name;
  /// Lint score on a 0 to 100 scale; absent when no lint ran.
  std::optional<double> lint_score;
  /// The first warnings the lint tool printed, in its order, and how many
  /// more it printed that are not kept.
  std::vector<LintWarning> lint_warnings;
  uint64_t lint_warnings_not_listed = 0;
  /// What discovery had to tell about the submission as it was found (a
  /// symbolic link refused, an archive that could not be read), one
  /// sentence each; empty for most students.
  std::vector<std::string> submission_notes;
  /// The layout marked the submission late (Canvas's LATE_).
  bool late = false;

  /// Number of cases over all test results.
  uint64_t total_cases() const;
  /// Number of cases over all test results whose status is kPassed.
  uint64_t total_passed() const;
  /// Percentage of passed cases: passed / total, then * 100 (in that order,
  /// which fixes the last bits of the result); 0.0 when there are no cases.
  double pass_rate() const;
  /// Points earned over all test results (TestResult::points).
  double points() const;
  /// Points possible over all test results (TestResult::max_points).
  double max_points() const;
  /// Whether any of its specifications declares `points`.
  bool declares_points() const;
};

}  // namespace tf
