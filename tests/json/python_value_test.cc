#include "json/python_value.h"

#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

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
    ASSERT_TRUE(parsed.ok()) << json;
    EXPECT_EQ(python_repr(*parsed), repr) << json;
  }
}

TEST(PythonValue, DisplayLeavesTextThatIsNotJson) {
  EXPECT_EQ(python_display("ValueError: bad"), "ValueError: bad");
  EXPECT_EQ(python_display("[1, 2"), "[1, 2");
  EXPECT_EQ(python_display("\"x\""), "'x'");
  EXPECT_EQ(python_float_repr(1.0 / 0.0), "inf");
}

// A call reads as Python would write it; long arguments are cut with a
// visible ellipsis at a bound per argument and per call.
TEST(PythonValue, CallsAsPythonWritesThem) {
  const std::string long_text(300, 'x');
  const struct {
    std::vector<Json> args;
    std::set<std::string> live;
    std::string call;
  } cases[] = {
      {{}, {}, "f()"},
      {{Json("racecar")}, {}, "f('racecar')"},
      {{Json(nullptr), Json(true), Json(2.0), Json::parse("[1, {\"k\": false}]")}, {}, "f(None, True, 2.0, [1, {'k': False}])"},
      // A reference to a live object is its bare name, at any depth; any
      // other "$" string is a string.
      {{Json("$stack"), Json::parse(R"(["$stack", "$price"])")}, {"stack"}, "f(stack, [stack, '$price'])"},
      {{Json(long_text), Json(1)}, {}, "f('" + std::string(199, 'x') + "\u2026, 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(python_call("f", c.args, c.live), c.call) << c.call;

  // Every argument is cut, and so is the whole call, however many there are.
  const std::vector<Json> many(50, Json(long_text));
  const std::string call = python_call("f", many);
  EXPECT_EQ(code_point_count(call), kMaxShownInputChars + 1);
  EXPECT_TRUE(call.ends_with("\u2026"));
  // A huge list is cut without being written out whole.
  Json big = Json::array();
  for (int i = 0; i < 100'000; ++i) big.push_back(i);
  EXPECT_EQ(code_point_count(python_call("f", std::vector<Json>{big})), 2 + kMaxShownArgumentChars + 2);
}

TEST(PythonValue, ShortenCountsCharactersNotBytes) {
  EXPECT_EQ(shorten_text("h\u00e9llo", 2), "h\u00e9\u2026");
  EXPECT_EQ(shorten_text("h\u00e9llo", 5), "h\u00e9llo");
  EXPECT_EQ(shorten_text("", 0), "");
  EXPECT_EQ(shorten_text("ab", 0), "\u2026");
  EXPECT_EQ(shorten_text("bad\xff", 10), "bad\ufffd");
}

// A message that only repeats the values in JSON is dropped (the values are
// shown in Python notation beside it); a trailing returned value is
// rewritten; other messages are kept.
TEST(PythonValue, MessagesShowValuesOnceInPythonNotation) {
  const struct {
    const char* message;
    std::optional<std::string> expected, actual;
    const char* shown;
  } cases[] = {
      {"expected 0, got null", "0", "null", ""},
      {"expected \"a\", got [true]", "\"a\"", "[true]", ""},
      {"expected null, got \"a\"", std::nullopt, "\"a\"", "expected None, got 'a'"},
      {"expected array, got null", std::nullopt, "null", "expected array, got None"},
      {"Expected ValueError but function returned false", "ValueError error", "false",
       "Expected ValueError but function returned False"},
      {"expected 1 \u00b1 0.01, got 2 (diff: 1)", "1", "2", "expected 1 \u00b1 0.01, got 2 (diff: 1)"},
      {"ValueError: null", std::nullopt, "ValueError: null", "ValueError: null"},
      {"the top is not 3", "3", "null", "the top is not 3"},
      {"Timed out after 2s", "4", std::nullopt, "Timed out after 2s"},
  };
  for (const auto& c : cases) EXPECT_EQ(python_message(c.message, c.expected, c.actual), c.shown) << c.message;
}

TEST(PythonValue, ExpectedErrorsReadAsRaises) {
  EXPECT_EQ(expected_display("ValueError error"), "raises ValueError");
  EXPECT_EQ(expected_display("\"an error\""), "'an error'");
  EXPECT_EQ(expected_display("null"), "None");
}

}  // namespace
}  // namespace tf
