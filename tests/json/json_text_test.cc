/*
 * Checks how JSON values are written as text, compared and parsed. Table rows pair an input with
 * its exact expected text, and each row's text is streamed into the assertion so that a failure
 * names its row. The parsing tests build on the writer: a document is parsed, then written back
 * compactly and compared, so a change in number formatting shows up there too. Failing input is
 * checked by its full message, position included.
 */
#include "json/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tf {
namespace {

// The form switches by magnitude: 0.00001 is still written plainly while 1e-6 takes an exponent,
// and 9999999999999998.0 is plain while 1e16 is not. Infinity and NaN become null because JSON has
// no number for them.
TEST(FloatText, ShortestFormWithFractionOrExponent) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {0.00001, "0.00001"},
      {1e-7, "1e-7"},
      {1e-6, "1e-6"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1.25e-10, "-1.25e-10"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(float_text(c.x), c.text) << c.text;
}

// Unlike float_text, a whole value gets no ".0", and 1e20 is spelled out with all its zeros.
TEST(DecimalText, PlainDecimalWithoutExponent) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {1.0, "1"},     {0.000001, "0.000001"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"}, {-2.5, "-2.5"}, {0.001, "0.001"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_text(c.x), c.text) << c.text;
}

TEST(JsonText, CompactSortedAndEscaped) {
  // The keys are given out of order to show the sorting; the two-byte key comes last and is
  // written as raw UTF-8, not as an escape.
  Json v = {{"b", 1}, {"a", Json::array({2.0, "x\"\\\n\t\x01", nullptr, true})}, {"\xc3\xa9", -3}};
  EXPECT_EQ(to_json_text(v), "{\"a\":[2.0,\"x\\\"\\\\\\n\\t\\u0001\",null,true],\"b\":1,\"\xc3\xa9\":-3}");
  // Must not pass through a double, which would round this to 18446744073709551616.
  EXPECT_EQ(to_json_text(Json(18446744073709551615ull)), "18446744073709551615");
  EXPECT_EQ(to_json_text(Json(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(to_json_text(Json::object()), "{}");
  EXPECT_EQ(to_json_text(Json::array()), "[]");
}

TEST(JsonEqual, KindStrict) {
  EXPECT_FALSE(json_equal(Json(2), Json(2.0)));
  EXPECT_TRUE(json_equal(Json(2), Json(2u)));
  // Converting -1 to unsigned 64 bits gives exactly this number, so a comparison by plain cast
  // would call them equal.
  EXPECT_FALSE(json_equal(Json(-1), Json(18446744073709551615ull)));
  // Equal as values, although their texts differ ("0.0" and "-0.0").
  EXPECT_TRUE(json_equal(Json(0.0), Json(-0.0)));
  EXPECT_TRUE(json_equal(Json::parse(R"({"a":[1,{"b":null}]})"), Json{{"a", Json::array({1, Json{{"b", nullptr}}})}}));
  EXPECT_FALSE(json_equal(Json::array({1, 2}), Json::array({2, 1})));
  EXPECT_FALSE(json_equal(Json("1"), Json(1)));
  EXPECT_FALSE(json_equal(Json{{"a", 1}}, Json{{"a", 1}, {"b", 2}}));
}

// Integers one step outside the 64-bit ranges become doubles, and an integer "-0" loses its sign
// while "-0.0" keeps it.
TEST(ParseJson, ReadsKindsAndRoundTrips) {
  struct Case {
    const char* text;
    const char* compact;
  } cases[] = {
      {" {\"b\": [1, -2, 3.5, 1e2], \"a\": \"\\u00e9\\ud83d\\ude00\"} ", "{\"a\":\"\xc3\xa9\xf0\x9f\x98\x80\",\"b\":[1,-2,3.5,100.0]}"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"1E-2", "0.01"},
      {"null", "null"},
      // Too close to zero for a double: zero of the same sign.
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0.00001e-99999999999999999999", "0.0"},
      {"4.9e-324", "5e-324"},
  };
  for (const Case& c : cases) {
    auto r = parse_json(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(to_json_text(*r), c.compact) << c.text;
  }
  EXPECT_TRUE(parse_json("5")->is_number_unsigned());
  // is_number_integer also holds for unsigned values, so the second check is what shows that -5 is
  // stored as signed.
  EXPECT_TRUE(parse_json("-5")->is_number_integer() && !parse_json("-5")->is_number_unsigned());
}

// Columns count from 1 and name the offending character; at the end of input they name the last
// character read, hence column 0 for empty text.
TEST(ParseJson, ErrorsNamePlaceAndCause) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {"-Infinity", "invalid number at line 1 column 2"},
      {"[1, 2] x", "trailing characters at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1,\n 2", "EOF while parsing a list at line 2 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"-1e999", "number out of range at line 1 column 6"},
      {"0.01e311", "number out of range at line 1 column 8"},
      {"1e+99999999999999999999", "number out of range at line 1 column 23"},
      {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
  };
  for (const Case& c : cases) {
    auto r = parse_json(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(ParseJson, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(100000, '[');
  auto r = parse_json(deep);
  ASSERT_FALSE(r.ok());
  // Only part of the message is compared, so the test does not fix the depth at which parsing
  // stops.
  EXPECT_NE(r.error().find("recursion limit exceeded"), std::string::npos);
  std::string ok(100, '[');
  // Closing all 100 levels makes the text valid, so depth alone could cause a refusal.
  ok += std::string(100, ']');
  EXPECT_TRUE(parse_json(ok).ok());
}

}  // namespace
}  // namespace tf
