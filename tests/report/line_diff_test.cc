#include "report/line_diff.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using K = DiffLine::Kind;

std::string script(const std::vector<DiffLine>& lines) {
  std::string out;
  for (const DiffLine& l : lines) out += (l.kind == K::kSame ? " " : l.kind == K::kMissing ? "-" : "+") + l.text + "|";
  return out;
}

TEST(LineDiff, EditScripts) {
  struct Case {
    const char* expected;
    const char* actual;
    const char* script;
  } cases[] = {
      {"a\nb\n", "a\nb\n", " a\n| b\n|"},
      {"a\nb\nc\n", "a\nc\n", " a\n|-b\n| c\n|"},
      {"a\nc\n", "a\nb\nc\n", " a\n|+b\n| c\n|"},
      {"sum: 3\n", "sum: 3", "-sum: 3\n|+sum: 3|"},  // the missing line end is a difference
      {"x\r\n", "x\n", "-x\r\n|+x\n|"},
      {"a\nold\nz\n", "a\nnew\nz\n", " a\n|-old\n|+new\n| z\n|"},  // missing before extra
      {"", "", ""},
      {"", "out\n", "+out\n|"},
  };
  for (const Case& c : cases) EXPECT_EQ(script(line_diff(c.expected, c.actual)), c.script) << c.expected;
}

TEST(LineDiff, LinesCompareAsTheCaseCompares) {
  const OutputComparison trailing{SpaceRule::kTrailing, false};
  const OutputComparison words{SpaceRule::kAll, false};
  const OutputComparison any_case{SpaceRule::kExact, true};
  struct Case {
    const char* expected;
    const char* actual;
    OutputComparison comparison;
    const char* script;
  } cases[] = {
      // A line differing only in what is ignored shows as printed, the same.
      {"sum: 3\nmean: 1\n", "sum: 3  \r\nmean: 2\n\n\n", trailing, " sum: 3  \r\n|-mean: 1\n|+mean: 2\n|"},
      {"a\n\nb\n", "a\nb\n", trailing, " a\n|-\n| b\n|"},  // an empty line inside still counts
      {"a  b\n\nc\n", "a b\nd\n", words, " a b\n|-c\n|+d\n|"},
      {"Hello\n", "HELLO", any_case, "-Hello\n|+HELLO|"},  // without trailing rule the line end counts
      {"Hello\nx\n", "HELLO\ny\n", any_case, " HELLO\n|-x\n|+y\n|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script(line_diff(c.expected, c.actual, c.comparison)), c.script) << c.expected << " / " << c.actual;
  }
}

TEST(LineDiff, HugeOutputsArePairedByPosition) {
  std::string expected;
  std::string actual;
  for (int i = 0; i < 2500; ++i) {
    expected += std::to_string(i) + "\n";
    actual += std::to_string(i + 1) + "\n";  // shifted by one: a real diff would find 2499 common lines
  }
  const std::vector<DiffLine> lines = line_diff(expected, actual);
  ASSERT_EQ(lines.size(), 5000u);
  EXPECT_EQ(lines[0].kind, K::kMissing);
  EXPECT_EQ(lines[1].kind, K::kExtra);
}

TEST(LineDiff, VisibleWhiteSpace) {
  EXPECT_EQ(visible_line("a b\tc\r\n"), "a\u00b7b\u2192c\u240d\u21b5");
  EXPECT_EQ(visible_line(std::string("\x1b[0m\x7f", 5)), "\u241b[0m\u2421");
  EXPECT_EQ(visible_line("end"), "end");
}

}  // namespace
}  // namespace tf
