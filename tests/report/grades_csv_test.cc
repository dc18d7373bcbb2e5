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
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-cmd", "'-cmd"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {std::string("bad\xff", 4), "bad\xef\xbf\xbd"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csv_text_field(text), field) << text;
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
  EXPECT_EQ(clip_text("h\xc3\xa9llo", 2), "h \u2026 (5 more bytes)");  // never cuts inside a character
  EXPECT_EQ(clip_text("short", 10), "short");
}

}  // namespace
}  // namespace tf
