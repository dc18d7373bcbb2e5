/*
 * Turns literal text into integers or doubles, checking the syntax by hand before a value is
 * accepted. Both integer parsers share one template that accumulates digits with overflow checks.
 * parse_float64 strips the sign, recognizes the special words, validates the rest with
 * is_decimal_literal and only then lets std::from_chars compute the value; is_huge decides the
 * result when that reports a value out of range. The sign is applied last.
 */
#include "generate/number_literal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

namespace tf {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// integer := SIGN? DIGIT+, where SIGN is "+" or, for signed types, "-".
// Negative values accumulate downwards so that the minimum is reachable.
template <class Int>
Expected<Int, GeneratorError> parse_integer(std::string_view text) {
  if (text.empty()) return unexpected(GeneratorError(GeneratorErrorCode::kIntEmpty));
  // For an unsigned type a minus does not count as a sign, so it stays in the scanned text and
  // fails as a digit: "-5" gives kIntInvalidDigit.
  const bool has_sign = text[0] == '+' || (std::is_signed_v<Int> && text[0] == '-');
  // A lone accepted sign would leave the loop nothing to scan and come back as 0.
  if ((text[0] == '+' || text[0] == '-') && text.size() == 1) {
    return unexpected(GeneratorError(GeneratorErrorCode::kIntInvalidDigit));
  }
  const bool negative = text[0] == '-' && has_sign;
  Int value = 0;
  for (char c : text.substr(has_sign ? 1 : 0)) {
    if (!is_digit(c)) return unexpected(GeneratorError(GeneratorErrorCode::kIntInvalidDigit));
    const Int digit = static_cast<Int>(c - '0');
    // For int64_t, "-9223372036854775808" reaches -9223372036854775800 after the last
    // multiplication, then subtracts 8 to land on the minimum. The digit step is skipped once the
    // multiplication has overflowed.
    const bool overflow = __builtin_mul_overflow(value, Int{10}, &value) ||
                          (negative ? __builtin_sub_overflow(value, digit, &value)
                                    : __builtin_add_overflow(value, digit, &value));
    if (overflow) {
      return unexpected(GeneratorError(negative ? GeneratorErrorCode::kIntTooSmall
                                                : GeneratorErrorCode::kIntTooLarge));
    }
  }
  return value;
}

// Only `text` is folded, and only its ASCII letters, so `lower_word` must already be lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

size_t skip_digits(std::string_view text, size_t pos) {
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  return pos;
}

// decimal := (DIGIT+ ("." DIGIT*)? | "." DIGIT+) ([eE] [+-]? DIGIT+)?
bool is_decimal_literal(std::string_view text) {
  size_t pos = skip_digits(text, 0);
  size_t mantissa_digits = pos;
  if (pos < text.size() && text[pos] == '.') {
    const size_t fraction_start = pos + 1;
    pos = skip_digits(text, fraction_start);
    mantissa_digits += pos - fraction_start;
  }
  // Digits on either side of the point suffice: "5." and ".5" pass, "." and "e5" do not.
  if (mantissa_digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const size_t exponent_start = pos;
    pos = skip_digits(text, exponent_start);
    if (pos == exponent_start) return false;
  }
  return pos == text.size();
}

// For a decimal literal too far from 1 for a double: whether its magnitude
// is huge (true) or tiny (false), from the decimal exponent of its first
// non-zero digit. Such literals are at least 1e308 or below 1e-323 in
// magnitude, so the sign of that exponent decides.
bool is_huge(std::string_view text) {
  const size_t point = text.find('.');
  const size_t exponent_mark = text.find_first_of("eE");
  const size_t mantissa_end = exponent_mark == std::string_view::npos ? text.size() : exponent_mark;
  const size_t integer_end = std::min(point, mantissa_end);
  int64_t magnitude = 0;
  const size_t first = text.find_first_of("123456789");
  // The position of the first non-zero digit gives its power of ten: "123" gives 2, "0.001" gives
  // 1 - 4 = -3. The exponent is added below, so "0.001e400" ends at 397.
  if (first < integer_end) {
    magnitude = static_cast<int64_t>(integer_end - first) - 1;
  } else if (first < mantissa_end) {
    magnitude = -static_cast<int64_t>(first - point);
  }
  if (exponent_mark != std::string_view::npos) {
    std::string_view exponent = text.substr(exponent_mark + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    // Saturate: any exponent beyond a billion decides the magnitude alone.
    int64_t value = 0;
    // Capping at each step keeps value * 10 within int64_t however many digits follow.
    for (char c : exponent) value = std::min<int64_t>(value * 10 + (c - '0'), 1'000'000'000);
    magnitude += negative ? -value : value;
  }
  return magnitude >= 0;
}

}  // namespace

Expected<int64_t, GeneratorError> parse_int64(std::string_view text) { return parse_integer<int64_t>(text); }

Expected<uint64_t, GeneratorError> parse_uint64(std::string_view text) {
  return parse_integer<uint64_t>(text);
}

Expected<double, GeneratorError> parse_float64(std::string_view text) {
  if (text.empty()) return unexpected(GeneratorError(GeneratorErrorCode::kFloatEmpty));
  const bool negative = text[0] == '-';
  // std::from_chars accepts no leading plus. A second sign stays in the body and is refused by the
  // grammar check, so "+-1" is invalid.
  const std::string_view body = (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_literal(body)) return unexpected(GeneratorError(GeneratorErrorCode::kFloatInvalid));

  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The same error covers both ends of the range and leaves `value` unset, so the direction comes
  // from the text: "1e400" becomes infinity, "1e-400" zero.
  if (ec == std::errc::result_out_of_range) {
    value = is_huge(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return unexpected(GeneratorError(GeneratorErrorCode::kFloatInvalid));
  }
  // Multiplying also carries the sign onto zero: "-0" and "-1e-400" both give -0.0.
  return sign * value;
}

}  // namespace tf
