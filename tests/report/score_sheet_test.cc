/*
 * Checks how many points each executed case is worth, which cases are hidden, and how those values
 * reach a student's report. The first tests take specification text through the helper score,
 * which parses it, reads the grading keys and scores the cases. The later ones build a ScoreSheet
 * by hand and look up cases by position or apply it with score_report.
 */
#include "report/score_sheet.h"

#include <gtest/gtest.h>

#include "spec/spec_reader.h"

namespace tf {
namespace {

// Ends inside the [meta] table, so a body that begins with "points = 8" sets the points of [meta];
// keys after [[cases]] belong to that case.
constexpr const char* kHeader = "[meta]\nname = \"t\"\nfile = \"a.py\"\nlanguage = \"python\"\n";

struct Scored {
  std::vector<double> points;
  std::vector<bool> hidden;
  std::string error;
};

// Reads the same text twice, once as a specification and once for its grading keys. An error from
// the keys or from the scoring comes back in `error` with both lists empty; otherwise the lists
// hold one entry per executed case, in order.
Scored score(const std::string& body) {
  const std::string text = kHeader + body;
  auto spec = parse_spec_text(text);
  EXPECT_TRUE(spec.ok()) << (spec.ok() ? "" : spec.error());
  auto keys = read_grading_keys(text, "t.toml");
  if (!keys) return {{}, {}, keys.error()};
  auto scores = score_spec(*spec, *keys, "t.toml");
  if (!scores) return {{}, {}, scores.error()};
  Scored out;
  for (const CaseScore& c : scores->cases) {
    out.points.push_back(c.points);
    out.hidden.push_back(c.hidden);
  }
  return out;
}

// Three written cases that run as four, because "g" generates two.
constexpr const char* kTwoPlainOneGenerated =
    "[[cases]]\nname = \"a\"\n[[cases]]\nname = \"b\"\n"
    "[[cases]]\nname = \"g\"\nparametrize = { count = 2, args = { n = \"int(1, 2)\" } }\n";

TEST(ScoreSheet, PointsPerExecutedCase) {
  struct Case {
    std::string body;
    std::vector<double> points;
  } cases[] = {
      // No points anywhere: one point per executed case, generated ones too.
      {kTwoPlainOneGenerated, {1, 1, 1, 1}},
      // 8 points over four executed cases.
      {"points = 8\n" + std::string(kTwoPlainOneGenerated), {2, 2, 2, 2}},
      // Case b keeps its 5; the 3 left go to the other three executed cases.
      {"points = 8\n[[cases]]\nname = \"a\"\n[[cases]]\nname = \"b\"\npoints = 5\n"
       "[[cases]]\nname = \"g\"\nparametrize = { count = 2, args = { n = \"int(1, 2)\" } }\n",
       {1, 5, 1, 1}},
      // A generated case splits its own points; without [meta] points the rest stay at one.
      {"[[cases]]\nname = \"a\"\n[[cases]]\nname = \"g\"\npoints = 3\n"
       "parametrize = { count = 2, args = { n = \"int(1, 2)\" } }\n",
       {1, 1.5, 1.5}},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.body).points, c.points) << c.body;
}

TEST(ScoreSheet, HiddenCoversGeneratedCases) {
  EXPECT_EQ(score("[[cases]]\nname = \"a\"\n[[cases]]\nname = \"g\"\nhidden = true\n"
                  "parametrize = { count = 2, args = { n = \"int(1, 2)\" } }\n")
                .hidden,
            (std::vector<bool>{false, true, true}));
}

// Points that add up to less than those of [meta] are an error only when each case names its own,
// as in the second row; otherwise the cases without points share the rest. Cases are counted from
// 1 in the messages.
TEST(ScoreSheet, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"points = 3\n[[cases]]\nname = \"a\"\npoints = 2\n[[cases]]\nname = \"b\"\npoints = 2\n",
       "case points in t.toml add up to 4, more than the `points` of [meta] (3)"},
      {"points = 5\n[[cases]]\nname = \"a\"\npoints = 2\n",
       "case points in t.toml add up to 2, not the `points` of [meta] (5)"},
      {"points = -1\n[[cases]]\nname = \"a\"\n", "`points` in [meta] of t.toml must be a non-negative number"},
      {"[[cases]]\nname = \"a\"\npoints = true\n", "`points` in case 1 of t.toml must be a non-negative number"},
      {"[[cases]]\nname = \"a\"\nhidden = 1\n", "`hidden` in case 1 of t.toml must be true or false"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(score(body).error, message) << body;
}

TEST(ScoreSheet, MismatchedReportsCountOnePointPerCase) {
  ScoreSheet sheet({SpecScores{{{3.0, true}, {5.0, false}}, true}});
  // The arguments are the specification, the case and the number of cases in the report. Two cases
  // match the sheet, so case 1 is worth its 5 points.
  EXPECT_EQ(sheet.score(0, 1, 2).points, 5.0);
  EXPECT_EQ(sheet.score(0, 1, 3).points, 1.0);  // the report ran other cases
  // Case 0 is hidden in the sheet, but with three cases in the report that flag no longer applies.
  EXPECT_FALSE(sheet.score(0, 0, 3).hidden);
  // The sheet has no specification 4, so the case counts one point.
  EXPECT_EQ(sheet.score(4, 0, 1).points, 1.0);
}

TEST(ScoreSheet, ReportsCarryTheirCasesWorth) {
  // Specification 0 declares points; 1 does not; the report also holds a
  // result of more cases than specification 0 ran, as a failed task does.
  ScoreSheet sheet({SpecScores{{{3.0, false}, {7.0, false}}, true}, SpecScores{{{1.0, false}}, false}});
  StudentReport report;
  CaseResult passed;
  passed.status = TestStatus::kPassed;
  report.test_results = {TestResult{"a", {passed, CaseResult{}}}, TestResult{"b", {passed}}};
  report.test_results[0].case_points = {99.0};  // replaced, not appended to
  // Results are matched to the sheet by position, as the sheet holds no names.
  score_report(report, sheet);
  EXPECT_EQ(report.test_results[0].case_points, (std::vector<double>{3.0, 7.0}));
  EXPECT_TRUE(report.test_results[0].declares_points);
  EXPECT_FALSE(report.test_results[1].declares_points);
  // The passed cases earn 3 + 1; the default CaseResult does not count as passed, so 7 of the 11
  // possible points are missing.
  EXPECT_EQ(report.points(), 4.0);
  EXPECT_EQ(report.max_points(), 11.0);
  EXPECT_TRUE(report.declares_points());

  // This third result lies beyond the two specifications of the sheet, so each of its cases is
  // worth one point.
  report.test_results.push_back(TestResult{"extra", {passed, passed}});
  score_report(report, sheet);
  EXPECT_EQ(report.test_results[2].case_points, (std::vector<double>{1.0, 1.0}));
}

}  // namespace
}  // namespace tf
