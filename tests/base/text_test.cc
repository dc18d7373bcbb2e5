#include "base/text.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(LossyUtf8, ReplacesEachInvalidSequenceOnce) {
  EXPECT_EQ(lossy_utf8("abc\xc3\xa9"), "abc\xc3\xa9");
  EXPECT_EQ(lossy_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
  // A truncated three-byte sequence is one replacement, not two.
  EXPECT_EQ(lossy_utf8("\xe2\x82" "x"), "\xef\xbf\xbd" "x");
  // Overlong and surrogate encodings are invalid.
  EXPECT_EQ(lossy_utf8("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xf0\x9f\x98"));
}

TEST(OsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

TEST(DebugQuoted, EscapesControlsKeepsText) {
  EXPECT_EQ(debug_quoted("a\"b\\c\n\r\t"), "\"a\\\"b\\\\c\\n\\r\\t\"");
  EXPECT_EQ(debug_quoted(std::string("\0\x01\x1b\x7f", 4)), "\"\\0\\u{1}\\u{1b}\\u{7f}\"");
  EXPECT_EQ(debug_quoted("\xc2\x85\xc3\xa9"), "\"\\u{85}\xc3\xa9\"");
}

}  // namespace
}  // namespace tf
