/*
 * Runs outputs_match over a table of expected and printed texts under six comparisons, three white
 * space rules each with letter case kept or ignored. Two further tests cover bytes that are not
 * UTF-8, and the description and name parsing of a comparison. The table is the main part: a row's
 * pass flags and the list of comparisons are read by the same index.
 */
#include "checker/output_match.h"

#include <gtest/gtest.h>

#include <string>

namespace tf {
namespace {

// Each output against the expected text under every comparison; a row
// lists which comparisons let it pass.
TEST(OutputMatch, OutputsTimesComparisons) {
  const OutputComparison exact{};
  // Trailing covers spaces, tabs and a carriage return before a line end, a missing last newline
  // and extra blank lines at the end. A blank line in the middle still counts: "a\n\nb" differs
  // from "a\nb".
  const OutputComparison trailing{SpaceRule::kTrailing, false};
  // White space still separates words here, only its amount and kind are ignored. "sum: 1 2" has
  // three words against two in "sum: 12", and "sum:12" has one, so both fail.
  const OutputComparison words{SpaceRule::kAll, false};
  const OutputComparison any_case{SpaceRule::kExact, true};
  const OutputComparison trailing_any_case{SpaceRule::kTrailing, true};
  const OutputComparison words_any_case{SpaceRule::kAll, true};
  struct Row {
    const char* expected;
    const char* actual;
    // exact, trailing, words, case, trailing+case, words+case
    bool pass[6];
  } rows[] = {
      {"sum: 12\nmean: 4.0\n", "sum: 12\nmean: 4.0\n", {true, true, true, true, true, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 12   \nmean: 4.0\t\n", {false, true, true, false, true, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 12\r\nmean: 4.0\r\n", {false, true, true, false, true, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 12\nmean: 4.0", {false, true, true, false, true, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 12\nmean: 4.0\n\n\n  \n", {false, true, true, false, true, true}},
      {"sum: 12\nmean: 4.0\n", "\nsum: 12\nmean: 4.0\n", {false, false, true, false, false, true}},
      {"sum: 12\nmean: 4.0\n", "  sum: 12\nmean: 4.0\n", {false, false, true, false, false, true}},
      {"sum: 12\nmean: 4.0\n", "sum:   12 mean:\n4.0", {false, false, true, false, false, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 1 2\nmean: 4.0\n", {false, false, false, false, false, false}},
      {"sum: 12\nmean: 4.0\n", "sum:12\nmean: 4.0\n", {false, false, false, false, false, false}},
      {"sum: 12\nmean: 4.0\n", "SUM: 12\nMean: 4.0\n", {false, false, false, true, true, true}},
      {"sum: 12\nmean: 4.0\n", "SUM: 12  \nMean: 4.0", {false, false, false, false, true, true}},
      {"sum: 12\nmean: 4.0\n", "sum: 13\nmean: 4.0\n", {false, false, false, false, false, false}},
      {"a\n\nb\n", "a\nb\n", {false, false, true, false, false, true}},
      {"", "", {true, true, true, true, true, true}},
      {"", "\n \n", {false, true, true, false, true, true}},
      {"done\n", "", {false, false, false, false, false, false}},
      // Unicode white space and letters beyond ASCII.
      {"x y\n", "x\u00a0y\u3000\n", {false, false, true, false, false, true}},
      {"\u00e9t\u00e9 \u03c3\u03bf\u03c6\u03cc\u03c2 \u043c\u0438\u0440\n",
       "\u00c9T\u00c9 \u03a3\u039f\u03a6\u038c\u03a3 \u041c\u0418\u0420\n", {false, false, false, true, true, true}},
  };
  // Must keep the order of the pass columns above; swapping two entries would check results
  // against the wrong flags.
  const OutputComparison comparisons[] = {exact, trailing, words, any_case, trailing_any_case, words_any_case};
  for (const Row& row : rows) {
    for (size_t i = 0; i < 6; ++i) {
      // The description of the exact comparison is an empty string, so the failure message puts in
      // the word itself.
      EXPECT_EQ(outputs_match(row.expected, row.actual, comparisons[i]), row.pass[i])
          << "expected \"" << row.expected << "\", printed \"" << row.actual << "\", "
          << (comparisons[i].exact() ? "exact" : output_comparison_text(comparisons[i]));
    }
  }
}

TEST(OutputMatch, InvalidUtf8IsComparedAsReplaced) {
  // Exact comparison keeps bytes; the others read text.
  EXPECT_FALSE(outputs_match("a\xff\n", "a\xfe\n", OutputComparison{}));
  // Neither 0xff nor 0xfe can occur in UTF-8, so both read as the same replacement and become
  // equal. The space before the first newline falls to the trailing rule.
  EXPECT_TRUE(outputs_match("a\xff \n", "a\xfe\n", OutputComparison{SpaceRule::kTrailing, false}));
}

TEST(OutputComparison, NamesAndDescriptions) {
  EXPECT_EQ(output_comparison_text(OutputComparison{}), "");
  EXPECT_EQ(output_comparison_text(OutputComparison{SpaceRule::kTrailing, false}), "ignoring trailing white space");
  EXPECT_EQ(output_comparison_text(OutputComparison{SpaceRule::kExact, true}), "ignoring letter case");
  EXPECT_EQ(output_comparison_text(OutputComparison{SpaceRule::kAll, true}), "ignoring white space and letter case");
  // A false result means the name was refused: here one with a capital letter, then one written as
  // a phrase.
  EXPECT_FALSE(add_output_comparison({}, "Exact"));
  EXPECT_FALSE(add_output_comparison({}, "trailing whitespace"));
}

}  // namespace
}  // namespace tf
