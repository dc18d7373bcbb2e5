/*
 * Pins the exact text of the class CSV, of feedback file names and of escaped or clipped HTML
 * text. For the CSV, PointsClass builds a small class and takes it through score_report,
 * apply_grading and summarize_class, and the tests compare what grades_csv makes of the result
 * line by line. The remaining tests call one text function each with tables of input and expected
 * output.
 */
#include "report/grades_csv.h"

#include <gtest/gtest.h>

#include "report/feedback_page.h"
#include "report/score_sheet.h"
#include "report/html_text.h"

namespace tf {
namespace {

// Three rules meet here. A comma or quote puts the field in quotes and doubles the quotes inside
// it; each line break, control or direction mark becomes U+FFFD; a leading =, +, - or @ gets an
// apostrophe, so a spreadsheet takes the field as text and not as a formula. The HYPERLINK case
// needs two of them: the apostrophe goes inside the quotes.
TEST(GradesCsv, TextFieldsAreQuotedAndDefused) {
  const std::pair<std::string, std::string> cases[] = {
      {"alice", "alice"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "two\ufffdlines"},
      {"evil\n2,100", "\"evil\ufffd2,100\""},
      {"cr\r\n", "cr\ufffd\ufffd"},
      {"\tTAB", "\ufffdTAB"},
      {"abc\u202edcba", "abc\ufffddcba"},
      {"\u2066x\u2069\u200f\u061c\u2028", "\ufffdx\ufffd\ufffd\ufffd\ufffd"},
      {"\xc2\x85next", "\ufffdnext"},  // U+0085, a C1 line end
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-cmd", "'-cmd"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {std::string("bad\xff", 4), "bad\xef\xbf\xbd"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csv_text_field(text), field) << text;
}

// A line break inside an id or a specification name must not start a new line, even for tools that
// split on line ends and ignore CSV quoting. One header and one student therefore give exactly two
// lines.
TEST(GradesCsv, NoIdOrNameForgesALineForLineBasedTools) {
  StudentReport report;
  report.student_id = "evil\n2,100";
  ClassResults results;
  results.spec_names = {"spec\r\n9,9"};
  results.students.push_back(StudentRow{});
  results.students.back().report = &report;
  const std::string csv = grades_csv(results);
  size_t lines = 0;
  for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 2u) << csv;
  // The specification name stands in the header, so the first \n of the whole text has to be the
  // one that ends the header.
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1) << csv;
  // A bare \n in the student's line would get past both checks above, so the id is looked for in
  // its replaced form.
  EXPECT_NE(csv.find("\"evil\ufffd2,100\","), std::string::npos) << csv;
}

/// A class of two specifications: "add" declares points (3 and 7 for its two
/// cases), "echo" does not (one case, one point). Ana (named, late) passes
/// everything but add's 7-point case; Bob (no name) passes only echo.
struct PointsClass {
  TestSuite suite;
  std::vector<StudentReport> reports;
  ClassResults results;

  PointsClass() {
    for (const char* name : {"add", "echo"}) {
      TestSpec spec;
      spec.meta.name = name;
      suite.specs.push_back(spec);
    }
    // Scores go by position: the first entry is for "add", the second for "echo". The flag after
    // each list of cases says whether the specification declares points.
    suite.scores = ScoreSheet({SpecScores{{{3.0, false}, {7.0, false}}, true}, SpecScores{{{1.0, false}}, false}});
    auto with = [](TestStatus status) {
      CaseResult c;
      c.case_name = "c";
      c.status = status;
      return c;
    };
    StudentReport ana;
    ana.student_id = "ana";
    ana.student_name = "Lima, Ana";
    ana.late = true;
    ana.test_results = {TestResult{"add", {with(TestStatus::kPassed), with(TestStatus::kFailed)}},
                        TestResult{"echo", {with(TestStatus::kPassed)}}};
    StudentReport bob;
    bob.student_id = "bob";
    bob.test_results = {TestResult{"add", {with(TestStatus::kError), with(TestStatus::kFailed)}},
                        TestResult{"echo", {with(TestStatus::kPassed)}}};
    reports = {ana, bob};
    // Scoring has to come before grading: it sets the case points and the declares_points flags by
    // which kAuto chooses the points curve.
    for (StudentReport& report : reports) score_report(report, suite.scores);
    apply_grading(reports, GradingPolicy{GradingCurve::kAuto, 60.0, 100.0});
    results = summarize_class(reports, suite, GradingCurve::kAuto);
  }
};

// Splits at \r\n and drops it. The last line must end in \r\n too; that one adds no empty line.
std::vector<std::string> csv_lines(const std::string& csv) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < csv.size();) {
    size_t end = csv.find("\r\n", at);
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(GradesCsv, NumbersAndTextOnlyWithNamesPointsAndLateFlags) {
  PointsClass c;
  // Ana earns 3 of add's 10 points and echo's 1, so 4 of 11 is 36.36; Bob earns 1 of 11, 9.09.
  // Bob's name stays an empty field because Ana's name brings in the column, and echo gets point
  // columns although only add declares points.
  EXPECT_EQ(csv_lines(grades_csv(c.results)),
            (std::vector<std::string>{
                "id,name,grade,points,max_points,passed,total,late,lint,add passed,add total,add points,"
                "add max_points,echo passed,echo total,echo points,echo max_points,notes",
                "ana,\"Lima, Ana\",36.36,4,11,2,3,yes,,1,2,3,10,1,1,1,1,",
                "bob,,9.09,1,11,1,3,no,,0,2,0,10,1,1,1,1,",
            }));

  // Without names there is no name column, and without declared points no
  // per-specification points; a curve named on purpose keeps its grades.
  for (StudentReport& report : c.reports) {
    report.student_name.reset();
    for (TestResult& result : report.test_results) result.declares_points = false;
  }
  c.suite.scores = ScoreSheet({SpecScores{{{1.0, false}, {1.0, false}}, false}, SpecScores{{{1.0, false}}, false}});
  apply_grading(c.reports, GradingPolicy{GradingCurve::kLinear, 60.0, 100.0});
  // Now the grade follows the share of passed cases: 60 + 40 * 2/3 = 86.67 for Ana and 60 + 40 *
  // 1/3 = 73.33 for Bob.
  EXPECT_EQ(csv_lines(grades_csv(summarize_class(c.reports, c.suite, GradingCurve::kLinear))),
            (std::vector<std::string>{
                "id,grade,points,max_points,passed,total,late,lint,add passed,add total,echo passed,echo total,notes",
                "ana,86.67,2,3,2,3,yes,,1,2,1,1,",
                "bob,73.33,1,3,1,3,no,,0,2,1,1,",
            }));
}

TEST(FeedbackFileName, SafeAndDistinct) {
  const std::pair<std::string, std::string> cases[] = {
      {"alice", "alice.html"},
      {"a.b-c", "a.b-c.html"},
      {".hidden", "_2ehidden.html"},
      {"..", "_2e..html"},
      {"<x y>", "_3cx_20y_3e.html"},
      {"a_b", "a_5fb.html"},  // the escape character itself is escaped
      {"caf\xc3\xa9", "caf_c3_a9.html"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(feedback_file_name(id), name) << id;
}

TEST(HtmlText, EscapesMarkupAndControls) {
  EXPECT_EQ(html_escape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
  // The length is given because the text holds a NUL, at which a plain C string would end. Tab and
  // newline stay as they are.
  EXPECT_EQ(html_escape(std::string("\x1b[2J\x00\tok\n", 9)), "\u241b[2J\u2400\tok\n");
  // Marks that would reorder or break the line around them, and C1 controls.
  EXPECT_EQ(html_escape("abc\u202edcba \u2067x\u2069 \u200e\u2028\xc2\x9b caf\xc3\xa9 \u20ac"),
            "abc\ufffddcba \ufffdx\ufffd \ufffd\ufffd\ufffd caf\xc3\xa9 \u20ac");
  EXPECT_EQ(clip_text("h\xc3\xa9llo", 2), "h \u2026 (5 more bytes)");  // never cuts inside a character
  EXPECT_EQ(clip_text("short", 10), "short");
}

}  // namespace
}  // namespace tf
