/*
 * Pins down the text helpers on edge cases: broken UTF-8, control characters, line splitting,
 * error texts, quoting and trimming. The inputs are spelled as escapes so that the exact bytes or
 * code points are visible. Tables of code points are run in loops, with the value streamed in hex
 * to name the one that failed. The tests share no state and can run in any order.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tf {
namespace {

TEST(LossyUtf8, ReplacesEachInvalidSequenceOnce) {
  EXPECT_EQ(lossy_utf8("abc\xc3\xa9"), "abc\xc3\xa9");
  // The literal is split because `b` would otherwise be read as a further hex digit of the escape.
  // EF BF BD is U+FFFD, the replacement character.
  EXPECT_EQ(lossy_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(lossy_utf8("\xe2\x82" "x"), "\xef\xbf\xbd" "x");
  // Overlong and surrogate encodings are invalid.
  EXPECT_EQ(lossy_utf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");
  // These bytes would encode the surrogate U+D800; the last check cuts a four-byte emoji to three.
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xf0\x9f\x98"));
}

TEST(DisplayControls, AreControlsSeparatorsAndBidirectionalMarksOnly) {
  for (char32_t c : {char32_t{0}, char32_t{'\n'}, char32_t{'\r'}, char32_t{0x1b}, char32_t{0x7f}, char32_t{0x85},
                     char32_t{0x9f}, char32_t{0x061c}, char32_t{0x200e}, char32_t{0x200f}, char32_t{0x2028},
                     char32_t{0x2029}, char32_t{0x202a}, char32_t{0x202e}, char32_t{0x2066}, char32_t{0x2069}}) {
    EXPECT_TRUE(is_display_control(c)) << std::hex << static_cast<uint32_t>(c);
  }
  // Includes direct neighbours of the characters above, such as 0x200d before 0x200e and 0x206a
  // after 0x2069, to catch a range that is one too wide.
  for (char32_t c : {char32_t{' '}, char32_t{'a'}, char32_t{0xa0}, char32_t{0xe9}, char32_t{0x061b},
                     char32_t{0x200d}, char32_t{0x202f}, char32_t{0x2065}, char32_t{0x206a}, char32_t{0x1f600}}) {
    EXPECT_FALSE(is_display_control(c)) << std::hex << static_cast<uint32_t>(c);
  }
  EXPECT_TRUE(is_display_safe("Mar\u00eda Jos\u00e9 Garc\u00eda"));
  EXPECT_FALSE(is_display_safe("evil\n2,100"));
  EXPECT_FALSE(is_display_safe("abc\u202edcba"));
  EXPECT_FALSE(is_display_safe("bad\xff"));
  // A control gives one replacement however many bytes it takes: U+202E has three.
  EXPECT_EQ(replace_display_controls("a\u202eb\tc\xff\xf0\x9f\x98\x80"), "a\ufffdb\ufffdc\ufffd\xf0\x9f\x98\x80");
}

TEST(SplitLines, SplitsAfterLineFeedsOnly) {
  using Lines = std::vector<std::string_view>;
  // `dropped` holds the lines without their line feed, `kept` with it. A final line feed opens no
  // further line, and a carriage return stays part of its line.
  const struct {
    std::string_view text;
    Lines dropped;
    Lines kept;
  } cases[] = {
      {"", {}, {}},
      {"\n", {""}, {"\n"}},
      {"a", {"a"}, {"a"}},
      {"a\n", {"a"}, {"a\n"}},
      {"a\n\nb", {"a", "", "b"}, {"a\n", "\n", "b"}},
      {"a\r\nb\n\n", {"a\r", "b", ""}, {"a\r\n", "b\n", "\n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.dropped) << debug_quoted(c.text);
    EXPECT_EQ(split_lines(c.text, LineEnds::kKept), c.kept) << debug_quoted(c.text);
  }
}

TEST(OsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

TEST(DebugQuoted, EscapesControlsKeepsText) {
  EXPECT_EQ(debug_quoted("a\"b\\c\n\r\t"), "\"a\\\"b\\\\c\\n\\r\\t\"");
  // The length is given because the leading zero byte would otherwise end the string at once.
  EXPECT_EQ(debug_quoted(std::string("\0\x01\x1b\x7f", 4)), "\"\\0\\u{1}\\u{1b}\\u{7f}\"");
  // C2 85 is the control U+0085, escaped by code point and not byte by byte.
  EXPECT_EQ(debug_quoted("\xc2\x85\xc3\xa9"), "\"\\u{85}\xc3\xa9\"");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAndNothingElse) {
  // Unicode's White_Space property, as listed in PropList.txt.
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) {
    std::string space;
    append_utf8(space, c);
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(trim(space + space + "a b" + space), "a b") << std::hex << static_cast<uint32_t>(c);
    // Lengths are in bytes, so U+3000 counts as 3.
    EXPECT_EQ(leading_space_length(space + "x"), space.size());
    EXPECT_EQ(trailing_space_length("x" + space), space.size());
  }
  // Look-alikes without the property: zero width space, Mongolian vowel
  // separator, byte order mark, next to spaces in the code chart.
  const char32_t others[] = {0x08, 0x0E, 0x1F, 0x21, 0x84, 0xA1, 0x180E, 0x200B, 0x2027, 0x202A, 0x2060, 0x3001, 0xFEFF};
  for (char32_t c : others) {
    std::string other;
    append_utf8(other, c);
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(trim(other + "a" + other), other + "a" + other) << std::hex << static_cast<uint32_t>(c);
  }
  // A broken sequence is not white space, even where its bytes begin one.
  EXPECT_EQ(trim("\xe2\x80" "a\xe2\x80"), "\xe2\x80" "a\xe2\x80");
}

}  // namespace
}  // namespace tf
