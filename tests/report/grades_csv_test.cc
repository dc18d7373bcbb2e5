#include "report/grades_csv.h"

#include <gtest/gtest.h>

#include "report/feedback_page.h"
#include "report/html_text.h"

namespace tf {
namespace {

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
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1) << csv;
  EXPECT_NE(csv.find("\"evil\ufffd2,100\","), std::string::npos) << csv;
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
  EXPECT_EQ(html_escape(std::string("\x1b[2J\x00\tok\n", 9)), "\u241b[2J\u2400\tok\n");
  // Marks that would reorder or break the line around them, and C1 controls.
  EXPECT_EQ(html_escape("abc\u202edcba \u2067x\u2069 \u200e\u2028\xc2\x9b caf\xc3\xa9 \u20ac"),
            "abc\ufffddcba \ufffdx\ufffd \ufffd\ufffd\ufffd caf\xc3\xa9 \u20ac");
  EXPECT_EQ(clip_text("h\xc3\xa9llo", 2), "h \u2026 (5 more bytes)");  // never cuts inside a character
  EXPECT_EQ(clip_text("short", 10), "short");
}

}  // namespace
}  // namespace tf
