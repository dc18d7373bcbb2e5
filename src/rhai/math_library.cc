// Numbers: abs, sign, min/max, conversions, parsing, rounding, roots,
// logarithms, trigonometry, classification and bit operations. As in Rhai
// the float functions accept only f64 (`sqrt(16)` is "Function not
// found").

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/text.h"

#include "rhai/builtins.h"
#include "rhai/format.h"
#include "rhai/operators.h"

namespace tf::rhai {
namespace {

// Widens an integer to double, which rounds magnitudes above 2^53. Anything that is not an integer
// is read as a float, so the argument must be a number.
double num(const Value& v) {
  const Value& x = v.flat();
  return x.is_int() ? static_cast<double>(x.as_int()) : x.as_float();
}
// Reads a float without converting integers; the kFloat patterns in the table below guarantee the
// type.
double f(const Args& a, size_t k) { return a[k].flat().as_float(); }

using F1 = double (*)(double);
// Taking the function as a template argument gives each math function its own plain wrapper with
// the signature the table expects.
template <F1 fn>
Value float_fn(CallContext&, Args a) {
  return fn(f(a, 0));
}

Value abs_fn(CallContext& ctx, Args a) {
  const Value& x = a[0].flat();
  // INT64_MIN has no positive counterpart, so the negation goes through `checked_neg`, which
  // throws for it.
  if (x.is_int()) return x.as_int() < 0 ? checked_neg(x.as_int(), ctx.pos()) : x.as_int();
  return std::fabs(x.as_float());
}

Value sign_fn(CallContext& ctx, Args a) {
  const Value& x = a[0].flat();
  if (x.is_int()) return Int{(x.as_int() > 0) - (x.as_int() < 0)};
  double d = x.as_float();
  // NaN must be caught first: both comparisons below are false for it and would yield 0.
  if (std::isnan(d)) ctx.fail(ErrorKind::kArithmetic, "Sign of NaN is undefined");
  return Int{(d > 0) - (d < 0)};
}

Value min_fn(CallContext&, Args a) {
  const Value& x = a[0].flat();
  const Value& y = a[1].flat();
  // Two integers stay an integer. A mixed pair drops to the double comparison at the end and
  // returns a float, so min(1, 2.5) is 1.0.
  if (x.is_int() && y.is_int()) return std::min(x.as_int(), y.as_int());
  // Testing `x` alone is enough, as the table pairs a string only with a string and a char only
  // with a char. Equal strings return the first.
  if (x.is_string()) return x.as_string() <= y.as_string() ? x : y;
  if (x.is_char()) return x.as_char() <= y.as_char() ? x : y;
  double p = num(x), q = num(y);
  return p <= q ? p : q;
}

Value max_fn(CallContext&, Args a) {
  const Value& x = a[0].flat();
  const Value& y = a[1].flat();
  if (x.is_int() && y.is_int()) return std::max(x.as_int(), y.as_int());
  if (x.is_string()) return x.as_string() >= y.as_string() ? x : y;
  if (x.is_char()) return x.as_char() >= y.as_char() ? x : y;
  double p = num(x), q = num(y);
  return p >= q ? p : q;
}

Value to_float_fn(CallContext&, Args a) { return num(a[0]); }

// Rhai rejects floats beyond i64::MAX and i64::MIN converted to f64, which
// are ±2^63: 2^63 itself passes and saturates to i64::MAX. NaN becomes 0.
Value to_int_fn(CallContext& ctx, Args a) {
  const Value& x = a[0].flat();
  if (x.is_int()) return x;
  if (x.is_char()) return static_cast<Int>(x.as_char());
  double d = x.as_float();
  constexpr double kMax = static_cast<double>(INT64_MAX);
  constexpr double kMin = static_cast<double>(INT64_MIN);
  if (d > kMax || d < kMin) ctx.fail(ErrorKind::kArithmetic, "Integer overflow: to_int(" + float_plain(d) + ")");
  // NaN passes the range test above because its comparisons are false. It and 2^63 must both
  // return before the cast, which is undefined for values an Int cannot hold. What remains is cut
  // toward zero: -2.7 gives -2.
  if (std::isnan(d)) return Int{0};
  if (d >= kMax) return Int{INT64_MAX};
  return static_cast<Int>(std::trunc(d));
}

std::string trim_ws(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n\r\f\v");
  // Text made up only of whitespace has no first character to keep; past this test the search from
  // the end must succeed.
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(b, e - b + 1);
}

// Collects the magnitude as an unsigned 128-bit number and applies the sign last, so INT64_MIN can
// be parsed although its magnitude does not fit an Int. Surrounding whitespace is ignored, but the
// messages quote the text as given.
Value parse_int_radix(CallContext& ctx, const std::string& text, Int radix) {
  // Ten digits and 26 letters allow at most 36 digit values.
  if (radix < 2 || radix > 36) ctx.fail(ErrorKind::kArithmetic, "Invalid radix: '" + std::to_string(radix) + "'");
  std::string s = trim_ws(text);
  auto fail = [&](const char* why) {
    ctx.fail(ErrorKind::kArithmetic, "Error parsing integer number '" + text + "': " + why);
  };
  if (s.empty()) fail("cannot parse integer from empty string");
  size_t k = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    k = 1;
    if (s.size() == 1) fail("invalid digit found in string");
  }
  unsigned __int128 acc = 0;
  for (; k < s.size(); ++k) {
    char c = s[k];
    // Letters count from 10 in either case, so `f` is 15: valid in radix 16, rejected in radix 10.
    // Other characters become 99, above the largest radix.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= radix) fail("invalid digit found in string");
    acc = acc * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // Checked after each digit, so `acc` is at most 2^63 before the next multiplication and cannot
    // overflow 128 bits however long the text is. Exactly 2^63 is let through here because it is
    // valid with a minus sign.
    if (acc > (static_cast<unsigned __int128>(1) << 63)) fail(neg ? "number too small to fit in target type" : "number too large to fit in target type");
  }
  // Without a minus sign the limit is one lower, 2^63 - 1.
  if (!neg && acc > static_cast<unsigned __int128>(INT64_MAX)) fail("number too large to fit in target type");
  // Negated in 128 bits, since 2^63 must become -2^63 before it is narrowed.
  return neg ? static_cast<Int>(-static_cast<__int128>(acc)) : static_cast<Int>(acc);
}

Value parse_int_fn(CallContext& ctx, Args a) {
  return parse_int_radix(ctx, a[0].flat().as_string(), a.size > 1 ? a.int_at(1) : 10);
}

Value parse_float_fn(CallContext& ctx, Args a) {
  const std::string& text = a[0].flat().as_string();
  std::string s = trim_ws(text);
  auto bad = [&] {
    ctx.fail(ErrorKind::kArithmetic, "Error parsing floating-point number '" + text + "': invalid float literal");
  };
  if (s.empty()) ctx.fail(ErrorKind::kArithmetic, "Error parsing floating-point number '" + text + "': cannot parse float from empty string");
  // Rust accepts digits, one dot, an exponent, and the words inf/infinity/nan.
  std::string lower;
  // The lower-case copy serves the checks only: it lets `INF` and `1E5` match. `std::tolower`
  // needs an unsigned char value, as a negative char is undefined there.
  for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string body = lower[0] == '+' || lower[0] == '-' ? lower.substr(1) : lower;
  if (body == "inf" || body == "infinity" || body == "nan") {
    double v = body == "nan" ? NAN : INFINITY;
    return lower[0] == '-' ? -v : v;
  }
  // Checks the form before converting, since the strtod family also takes forms such as
  // hexadecimal. `5.` and `.5` pass; `.`, `e5`, `1e` and `1.2.3` fail.
  bool digits = false, dot = false, exp = false;
  for (size_t k = 0; k < body.size(); ++k) {
    char c = body[k];
    if (c >= '0' && c <= '9') digits = true;
    else if (c == '.' && !dot && !exp) dot = true;
    else if (c == 'e' && digits && !exp) {
      exp = true;
      // Steps over the exponent's sign, so a sign anywhere else in the body is rejected. The next
      // test then requires something after it: `1e+` fails.
      if (k + 1 < body.size() && (body[k + 1] == '+' || body[k + 1] == '-')) ++k;
      if (k + 1 >= body.size()) bad();
    } else bad();
  }
  if (!digits) bad();
  return c_locale_strtod(s);
}

// `std::round` takes halves away from zero: 2.5 gives 3.0 and -2.5 gives -3.0.
Value round_fn(CallContext&, Args a) { return std::round(f(a, 0)); }
Value int_fn(CallContext&, Args a) { return std::trunc(f(a, 0)); }
Value fraction_fn(CallContext&, Args a) {
  double d = f(a, 0);
  // The fraction keeps the sign of the number: -1.25 gives -0.25.
  return d - std::trunc(d);
}
Value log_fn(CallContext&, Args a) {
  // Changes base by dividing natural logarithms: log(8.0, 2.0) is ln 8 / ln 2, about 3. With one
  // argument the base is 10.
  if (a.size == 2) return std::log(f(a, 0)) / std::log(f(a, 1));
  return std::log10(f(a, 0));
}
Value atan2_fn(CallContext&, Args a) { return std::atan2(f(a, 0), f(a, 1)); }
Value hypot_fn(CallContext&, Args a) { return std::hypot(f(a, 0), f(a, 1)); }
Value to_degrees_fn(CallContext&, Args a) { return f(a, 0) * 180.0 / std::numbers::pi; }
Value to_radians_fn(CallContext&, Args a) { return f(a, 0) * std::numbers::pi / 180.0; }
Value is_nan_fn(CallContext&, Args a) { return std::isnan(f(a, 0)); }
Value is_finite_fn(CallContext&, Args a) { return std::isfinite(f(a, 0)); }
Value is_infinite_fn(CallContext&, Args a) { return std::isinf(f(a, 0)); }
// Testing the lowest bit also works for negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1.
Value is_odd_fn(CallContext&, Args a) { return (a.int_at(0) & 1) != 0; }
Value is_even_fn(CallContext&, Args a) { return (a.int_at(0) & 1) == 0; }
Value is_zero_fn(CallContext&, Args a) { return num(a[0]) == 0; }
Value pi_fn(CallContext&, Args) { return std::numbers::pi; }
Value e_fn(CallContext&, Args) { return std::numbers::e; }

// Formats the 64-bit two's complement pattern, so -1 in hexadecimal is sixteen `f` digits. The
// shift must be unsigned: shifting a negative Int right would never reach zero.
std::string in_radix(Int v, int bits_per_digit) {
  uint64_t u = static_cast<uint64_t>(v);
  if (u == 0) return "0";
  std::string out;
  uint64_t mask = (uint64_t{1} << bits_per_digit) - 1;
  while (u) {
    // Digits come out lowest first and are therefore put at the front. For 255 with 4 bits per
    // digit the mask is 15, giving `f` twice and then stopping.
    out.insert(out.begin(), "0123456789abcdef"[u & mask]);
    u >>= bits_per_digit;
  }
  return out;
}
Value to_hex_fn(CallContext&, Args a) { return in_radix(a.int_at(0), 4); }
Value to_octal_fn(CallContext&, Args a) { return in_radix(a.int_at(0), 3); }
Value to_binary_fn(CallContext&, Args a) { return in_radix(a.int_at(0), 1); }

// A bit position; a negative one counts down from the most significant bit
// (-1 is bit 63).
Int bit_index(CallContext& ctx, Int bit) {
  // Valid input runs from -64 to 63: -64 maps to bit 0, while -65 maps to -1 and is rejected.
  Int k = bit < 0 ? bit + 64 : bit;
  if (k < 0 || k >= 64) {
    Error e = make_error(ErrorKind::kBitFieldBounds,
                         "Bit-field index " + std::to_string(bit) + " out of bounds: only 64 bits in bit-field", ctx.pos());
    // The error carries the index as the script gave it, not the shifted `k`.
    e.index = bit;
    e.length = 64;
    throw e;
  }
  return k;
}

// The (first bit, bit count) of a field given as two integers from
// argument k on, or as a range at argument k. A range starts at bit 0 at
// the lowest and an inverted one is empty; an inclusive count wraps as in
// Rhai's release build.
std::pair<Int, Int> field_args(const Args& a, size_t k) {
  const Value& v = a[k].flat();
  // Two integers are passed on unchecked: the start may be negative and the count zero or less,
  // which the callers handle.
  if (!v.is_range()) return {a.int_at(k), a.int_at(k + 1)};
  const RangeObj& r = v.as_range();
  Int from = std::max<Int>(r.start, 0);
  // For -3..5 this gives start 0 and count 5; for 4..2 the end is raised to 4 and the count is 0.
  if (v.type() == Type::kRange) return {from, std::max(r.end, from) - from};
  // Raising the end to at least `from - 1` makes an inverted range count 0, while 2..=5 counts 5 -
  // 2 + 1 = 4.
  Int to = std::max(r.end, from - 1);
  return {from, static_cast<Int>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from) + 1)};
}

// The mask of `count` bits (1..64) from bit 0.
uint64_t low_bits(Int count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

Value get_bit_fn(CallContext& ctx, Args a) {
  // The cast to unsigned makes the right shift bring in zeros.
  return ((static_cast<uint64_t>(a.int_at(0)) >> bit_index(ctx, a.int_at(1))) & 1) != 0;
}
Value set_bit_fn(CallContext& ctx, Args a) {
  Int k = bit_index(ctx, a.int_at(1));
  uint64_t u = static_cast<uint64_t>(a.int_at(0));
  u = a[2].flat().as_bool() ? u | (uint64_t{1} << k) : u & ~(uint64_t{1} << k);
  a[0].flat_mut() = Value(static_cast<Int>(u));
  return Value();
}
// An empty field reads as 0 and writes nothing, whatever its start.
Value get_bits_fn(CallContext& ctx, Args a) {
  auto [start, count] = field_args(a, 1);
  if (count <= 0) return Int{0};
  Int k = bit_index(ctx, start);
  uint64_t u = static_cast<uint64_t>(a.int_at(0)) >> k;
  // A field running past bit 63 is cut there. For get_bits(-1, 60, 10), `k` is 60, the count
  // becomes 4 and the result is 15.
  return static_cast<Int>(u & low_bits(std::min(count, 64 - k)));
}
Value set_bits_fn(CallContext& ctx, Args a) {
  auto [start, count] = field_args(a, 1);
  if (count <= 0) return Value();
  Int k = bit_index(ctx, start);
  uint64_t mask = low_bits(std::min(count, 64 - k)) << k;
  uint64_t u = static_cast<uint64_t>(a.int_at(0));
  // The new value is the last argument in both overloads, with a range or with start and count.
  uint64_t field = static_cast<uint64_t>(a.int_at(a.size - 1)) << k;
  // Clears the field, then puts in the new bits; value bits beyond the field's width are dropped
  // by the mask. For set_bits on 255 with start 4, count 2 and value 0, the mask is 48 and the
  // result 207.
  a[0].flat_mut() = Value(static_cast<Int>((u & ~mask) | (field & mask)));
  return Value();
}
// The iterator checks its start even when it yields no bits.
Value bits_fn(CallContext& ctx, Args a) {
  auto [start, count] = a.size == 1 ? std::pair<Int, Int>{0, 64}
                        : a.size == 2 && !a[1].flat().is_range() ? std::pair<Int, Int>{a.int_at(1), 64}
                                                                  : field_args(a, 1);
  auto* it = new IteratorObj();
  // The object is handed to a Value before `bit_index`, which can throw, so it already has an
  // owner by then. `it` stays usable while `result` holds the object.
  Value result = Value::adopt(Type::kIterator, it);
  it->kind = IterKind::kBits;
  // The iterator reuses general fields: `step` carries the number whose bits are read and `to` a
  // bit count, not an end position.
  it->step = a.int_at(0);
  it->from = bit_index(ctx, start);
  it->to = std::clamp<Int>(count, 0, 64);
  return result;
}

// The patterns are what lets the functions read arguments without type checks. Several overloads
// share one function, which tells them apart by `a.size` or by testing for a range, so a new
// overload must fit those tests.
const Builtin kMath[] = {
    {"abs", {P::kNumber}, abs_fn},
    {"sign", {P::kNumber}, sign_fn},
    {"min", {P::kNumber, P::kNumber}, min_fn},
    {"min", {P::kString, P::kString}, min_fn},
    {"min", {P::kChar, P::kChar}, min_fn},
    {"max", {P::kNumber, P::kNumber}, max_fn},
    {"max", {P::kString, P::kString}, max_fn},
    {"max", {P::kChar, P::kChar}, max_fn},
    {"to_float", {P::kNumber}, to_float_fn},
    {"to_int", {P::kNumber}, to_int_fn},
    {"to_int", {P::kChar}, to_int_fn},
    {"parse_int", {P::kString}, parse_int_fn},
    {"parse_int", {P::kString, P::kInt}, parse_int_fn},
    {"parse_float", {P::kString}, parse_float_fn},
    {"floor", {P::kFloat}, float_fn<std::floor>, kGetter},
    {"ceiling", {P::kFloat}, float_fn<std::ceil>, kGetter},
    {"round", {P::kFloat}, round_fn, kGetter},
    {"int", {P::kFloat}, int_fn, kGetter},
    {"fraction", {P::kFloat}, fraction_fn, kGetter},
    {"sqrt", {P::kFloat}, float_fn<std::sqrt>},
    {"exp", {P::kFloat}, float_fn<std::exp>},
    {"ln", {P::kFloat}, float_fn<std::log>},
    {"log", {P::kFloat}, log_fn},
    {"log", {P::kFloat, P::kFloat}, log_fn},
    {"sin", {P::kFloat}, float_fn<std::sin>},
    {"cos", {P::kFloat}, float_fn<std::cos>},
    {"tan", {P::kFloat}, float_fn<std::tan>},
    {"asin", {P::kFloat}, float_fn<std::asin>},
    {"acos", {P::kFloat}, float_fn<std::acos>},
    {"atan", {P::kFloat}, float_fn<std::atan>},
    {"atan", {P::kFloat, P::kFloat}, atan2_fn},
    {"sinh", {P::kFloat}, float_fn<std::sinh>},
    {"cosh", {P::kFloat}, float_fn<std::cosh>},
    {"tanh", {P::kFloat}, float_fn<std::tanh>},
    {"asinh", {P::kFloat}, float_fn<std::asinh>},
    {"acosh", {P::kFloat}, float_fn<std::acosh>},
    {"atanh", {P::kFloat}, float_fn<std::atanh>},
    {"hypot", {P::kFloat, P::kFloat}, hypot_fn},
    {"to_degrees", {P::kFloat}, to_degrees_fn},
    {"to_radians", {P::kFloat}, to_radians_fn},
    {"is_nan", {P::kFloat}, is_nan_fn, kGetter},
    {"is_finite", {P::kFloat}, is_finite_fn, kGetter},
    {"is_infinite", {P::kFloat}, is_infinite_fn, kGetter},
    {"is_odd", {P::kInt}, is_odd_fn, kGetter},
    {"is_even", {P::kInt}, is_even_fn, kGetter},
    {"is_zero", {P::kNumber}, is_zero_fn, kGetter},
    {"PI", {}, pi_fn},
    {"E", {}, e_fn},
    {"to_hex", {P::kInt}, to_hex_fn},
    {"to_octal", {P::kInt}, to_octal_fn},
    {"to_binary", {P::kInt}, to_binary_fn},
    {"get_bit", {P::kInt, P::kInt}, get_bit_fn},
    {"set_bit", {P::kInt, P::kInt, P::kBool}, set_bit_fn, kMut},
    {"get_bits", {P::kInt, P::kInt, P::kInt}, get_bits_fn},
    {"get_bits", {P::kInt, P::kAnyRange}, get_bits_fn},
    {"set_bits", {P::kInt, P::kInt, P::kInt, P::kInt}, set_bits_fn, kMut},
    {"set_bits", {P::kInt, P::kAnyRange, P::kInt}, set_bits_fn, kMut},
    {"bits", {P::kInt}, bits_fn},
    {"bits", {P::kInt, P::kInt}, bits_fn},
    {"bits", {P::kInt, P::kInt, P::kInt}, bits_fn},
    {"bits", {P::kInt, P::kAnyRange}, bits_fn},
};

}  // namespace

std::span<const Builtin> math_library() { return kMath; }

}  // namespace tf::rhai
