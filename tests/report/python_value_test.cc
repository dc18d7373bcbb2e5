/*
 * Checks how JSON values are written as Python literals, and that text which is not JSON is
 * displayed unchanged.
 */
#include "report/python_value.h"

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace tf {
namespace {

// Integers and floats stay apart: 4.0 keeps its fraction and the largest unsigned 64-bit integer
// keeps every digit. Exponents have at least two digits, and double quotes enclose a text only if
// it holds a single quote and no double one.
TEST(PythonValue, ReprOfJsonDocuments) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "None"},
      {"true", "True"},
      {"false", "False"},
      {"-3", "-3"},
      {"18446744073709551615", "18446744073709551615"},
      {"4.0", "4.0"},
      {"0.1", "0.1"},
      {"0.0001", "0.0001"},
      {"1e-7", "1e-07"},
      {"1e16", "1e+16"},
      {"1234567890123456.0", "1234567890123456.0"},
      {"-2.5e-5", "-2.5e-05"},
      {"\"text\"", "'text'"},
      {"\"it's\"", "\"it's\""},
      {"\"both ' and \\\"\"", "'both \\' and \"'"},
      {"\"tab\\tnew\\nline\\\\\"", "'tab\\tnew\\nline\\\\'"},
      {"\"\\u001b[31m\\u00a0\\u200b\"", "'\\x1b[31m\\xa0\\u200b'"},
      {"\"caf\u00e9 \u2713\"", "'caf\u00e9 \u2713'"},
      {"[1, [true, null], \"a\"]", "[1, [True, None], 'a']"},
      {"{\"b\": 1, \"a\": [2.0]}", "{'a': [2.0], 'b': 1}"},
      {"[]", "[]"},
      {"{}", "{}"},
  };
  for (const auto& [json, repr] : cases) {
    auto parsed = parse_json(json);
    // Stops the test here, since the next line reads the parsed value.
    ASSERT_TRUE(parsed.ok()) << json;
    EXPECT_EQ(python_repr(*parsed), repr) << json;
  }
}

TEST(PythonValue, DisplayLeavesTextThatIsNotJson) {
  EXPECT_EQ(python_display("ValueError: bad"), "ValueError: bad");
  EXPECT_EQ(python_display("[1, 2"), "[1, 2");
  EXPECT_EQ(python_display("\"x\""), "'x'");
  // JSON has no way to write infinity, so the float function is called directly.
  EXPECT_EQ(python_float_repr(1.0 / 0.0), "inf");
}

}  // namespace
}  // namespace tf
