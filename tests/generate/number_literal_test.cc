/*
 * Feeds tables of texts to parse_int64, parse_uint64 and parse_float64 and compares the value or
 * the exact error message. check_rows runs a table against whichever parser it is given, so the
 * three share one set of checks. Signed zero and NaN are tested apart, because == cannot judge
 * them.
 */
#include "generate/number_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace tf {
namespace {

// An expected outcome: a value, or the message of the error.
template <class T>
struct Row {
  const char* text;
  // An empty value marks a row that must fail, and message is compared in that case alone.
  std::optional<T> value;
  const char* message = "";
};

constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kDigit = "invalid digit found in string";
constexpr const char* kLarge = "number too large to fit in target type";
constexpr const char* kSmall = "number too small to fit in target type";

template <class T, class Parse>
void check_rows(const std::vector<Row<T>>& rows, Parse parse) {
  // ASSERT stops the table at a row of the wrong outcome, since reading the value or error would
  // make no sense there. A mere mismatch lets the later rows run.
  for (const Row<T>& row : rows) {
    auto got = parse(row.text);
    if (row.value) {
      ASSERT_TRUE(got.ok()) << row.text << ": " << got.error().message();
      EXPECT_EQ(*got, *row.value) << row.text;
    } else {
      ASSERT_FALSE(got.ok()) << row.text;
      EXPECT_EQ(got.error().message(), row.message) << row.text;
      EXPECT_EQ(got.error().kind(), GeneratorErrorKind::kArgument) << row.text;
    }
  }
}

TEST(NumberLiteral, SignedIntegers) {
  // The type is named because it cannot be deduced from a braced list. INT64_MIN has a magnitude
  // one above INT64_MAX, so parsing the digits as a positive number and negating it would
  // overflow.
  check_rows<int64_t>(
      {
          {"0", 0},
          {"-0", 0},
          {"+17", 17},
          {"-3", -3},
          {"007", 7},
          {"9223372036854775807", INT64_MAX},
          {"-9223372036854775808", INT64_MIN},
          {"9223372036854775808", std::nullopt, kLarge},
          {"-9223372036854775809", std::nullopt, kSmall},
          {"99999999999999999999x", std::nullopt, kLarge},  // overflow is met before the x
          {"", std::nullopt, kEmpty},
          {"+", std::nullopt, kDigit},
          {"-", std::nullopt, kDigit},
          {"1.5", std::nullopt, kDigit},
          {" 1", std::nullopt, kDigit},
          {"1_000", std::nullopt, kDigit},
          {"--1", std::nullopt, kDigit},
          {"0x10", std::nullopt, kDigit},
      },
      parse_int64);
}

TEST(NumberLiteral, UnsignedIntegers) {
  // A minus sign counts as an invalid digit here, even in "-0", which the signed parser takes as
  // 0. So "-1" is not reported as too small.
  check_rows<uint64_t>(
      {
          {"0", 0},
          {"+42", 42},
          {"18446744073709551615", UINT64_MAX},
          {"18446744073709551616", std::nullopt, kLarge},
          {"-1", std::nullopt, kDigit},
          {"-0", std::nullopt, kDigit},
          {"", std::nullopt, kEmpty},
          {"+", std::nullopt, kDigit},
      },
      parse_uint64);
}

TEST(NumberLiteral, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  const char* kInvalid = "invalid float literal";
  // Leaving the range is no error for floats: too large gives infinity, too small gives zero. What
  // counts is the whole value, not the exponent: 123456789e305 is about 1.2e313 and exceeds the
  // largest double, about 1.8e308, though 1e305 alone would fit.
  check_rows<double>(
      {
          {"0", 0.0},
          {"1.5", 1.5},
          {"-2", -2.0},
          {"+.5", 0.5},
          {"5.", 5.0},
          {"1e3", 1000.0},
          {"1.5E-3", 0.0015},
          {"2e+2", 200.0},
          {"0.1", 0.1},
          {"inf", inf},
          {"-Infinity", -inf},
          {"+INF", inf},
          {"1e400", inf},
          {"-1e400", -inf},
          {"123456789e305", inf},
          {"1e-400", 0.0},
          {"0.00000000001e-320", 0.0},
          {"", std::nullopt, "cannot parse float from empty string"},
          {"+", std::nullopt, kInvalid},
          {".", std::nullopt, kInvalid},
          {"e5", std::nullopt, kInvalid},
          {"1e", std::nullopt, kInvalid},
          {"1e+", std::nullopt, kInvalid},
          {"1.2.3", std::nullopt, kInvalid},
          {"0x10", std::nullopt, kInvalid},
          {" 1", std::nullopt, kInvalid},
          {"1f", std::nullopt, kInvalid},
          {"infinit", std::nullopt, kInvalid},
          {"1,5", std::nullopt, kInvalid},
      },
      parse_float64);
}

TEST(NumberLiteral, FloatSignsAndNaN) {
  EXPECT_TRUE(std::isnan(*parse_float64("NaN")));
  // -0.0 == 0.0 holds, so a table row could not notice a lost sign. The sign must also survive
  // when the value underflows to zero, as with -1e-400.
  EXPECT_TRUE(std::signbit(*parse_float64("-0.0")));
  EXPECT_TRUE(std::signbit(*parse_float64("-1e-400")));
  EXPECT_FALSE(std::signbit(*parse_float64("0")));
}

}  // namespace
}  // namespace tf
