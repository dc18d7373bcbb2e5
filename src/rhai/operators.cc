/*
 * Evaluates the script's unary and binary operators and provides the checked arithmetic, equality,
 * size limits and error builders they rely on. `binary_op` unwraps both operands, tries integers,
 * then floats, then open ranges, text, containers and bools, and finally comparisons; a pair that
 * nothing accepts ends in a function-not-found error. The order matters, because later branches
 * assume that earlier ones have taken their cases. Failures are thrown as Error values. Work that
 * grows with the operands is charged through `note_work`, and searches and deep comparisons stop
 * once the work limit is exceeded.
 */
#include "rhai/operators.h"

#include <cmath>

#include "rhai/format.h"
#include "rhai/stack_guard.h"
#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

// The distance from 1.0 to the next double, 2^-52; `float_compare` uses it as a relative
// tolerance.
constexpr double kEpsilon = 2.220446049250313e-16;

Error arith_error(std::string message, Position pos) {
  return make_error(ErrorKind::kArithmetic, std::move(message), pos);
}

std::string op_text(Int a, const char* op, Int b) {
  return std::to_string(a) + " " + op + " " + std::to_string(b);
}

// Raises by repeated squaring, so the loop runs once per bit of the exponent. For 3 ** 5 the
// result becomes 3, the base goes to 9 and 81, and the last bit gives 3 * 81 = 243.
Int checked_pow(Int a, Int b, Position pos) {
  if (b < 0) throw arith_error("Integer raised to a negative power: " + op_text(a, "**", b), pos);
  if (b > static_cast<Int>(UINT32_MAX)) throw arith_error("Exponential overflow: " + op_text(a, "**", b), pos);
  Int result = 1, base = a;
  Int e = b;
  while (e > 0) {
    if (e & 1) {
      if (__builtin_mul_overflow(result, base, &result))
        throw arith_error("Exponential overflow: " + op_text(a, "**", b), pos);
    }
    e >>= 1;
    // Squares only while exponent bits remain. For 2 ** 32 the base ends at 2^32, and one more
    // squaring would report an overflow although the result fits.
    if (e > 0 && __builtin_mul_overflow(base, base, &base))
      throw arith_error("Exponential overflow: " + op_text(a, "**", b), pos);
  }
  return result;
}

// Declared ahead because the two shifts call each other: a negative count shifts the other way, so
// 1 >> -3 is 1 << 3 = 8.
Int shift_left(Int x, Int y);
Int shift_right(Int x, Int y) {
  // INT64_MIN cannot be negated, so its result is given directly: the same as for any left shift
  // of 64 or more.
  if (y < 0) return y == INT64_MIN ? 0 : shift_left(x, -y);
  // C++ leaves shifts of 64 or more undefined. The result here is what repeated shifting ends at:
  // all sign bits.
  if (y >= 64) return x < 0 ? -1 : 0;
  return x >> y;
}
Int shift_left(Int x, Int y) {
  if (y < 0) return y == INT64_MIN ? (x < 0 ? -1 : 0) : shift_right(x, -y);
  if (y >= 64) return 0;
  // Shifts as unsigned, so bits pushed out at the top are dropped without an overflow error.
  return static_cast<Int>(static_cast<uint64_t>(x) << y);
}

template <class T>
bool ordered(BinOp op, const T& a, const T& b) {
  switch (op) {
    case BinOp::kEq: return a == b;
    case BinOp::kNe: return a != b;
    case BinOp::kLt: return a < b;
    case BinOp::kLe: return a <= b;
    case BinOp::kGt: return a > b;
    case BinOp::kGe: return a >= b;
    default: return false;
  }
}

Value int_op(BinOp op, Int a, Int b, Position pos) {
  switch (op) {
    case BinOp::kAdd: return checked_add(a, b, pos);
    case BinOp::kSub: return checked_sub(a, b, pos);
    case BinOp::kMul: return checked_mul(a, b, pos);
    case BinOp::kDiv:
      if (b == 0) throw arith_error("Division by zero: " + op_text(a, "/", b), pos);
      // The one quotient that does not fit: -2^63 / -1 would be 2^63. Modulo rejects the same pair
      // below, as C++ leaves it undefined too.
      if (a == INT64_MIN && b == -1) throw arith_error("Division overflow: " + op_text(a, "/", b), pos);
      // Division cuts toward zero and the remainder takes the sign of the left operand: -7 / 2 is
      // -3 and -7 % 2 is -1.
      return a / b;
    case BinOp::kMod:
      if (b == 0 || (a == INT64_MIN && b == -1))
        throw arith_error("Modulo division by zero or overflow: " + op_text(a, "%", b), pos);
      return a % b;
    case BinOp::kPow: return checked_pow(a, b, pos);
    case BinOp::kShl: return shift_left(a, b);
    case BinOp::kShr: return shift_right(a, b);
    case BinOp::kBitAnd: return a & b;
    case BinOp::kBitOr: return a | b;
    case BinOp::kBitXor: return a ^ b;
    case BinOp::kRange: return Value::range(a, b, false);
    case BinOp::kRangeIncl: return Value::range(a, b, true);
    default: return ordered(op, a, b);
  }
}

// Float comparison with a relative epsilon; every comparison with NaN is
// false, `!=` included.
bool float_compare(BinOp op, double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return false;
  // The difference is measured against the larger magnitude, or as it stands when the product is
  // zero. For 0.1 + 0.2 against 0.3 it is about 5.6e-17, divided by 0.3 about 1.9e-16, which is
  // within the tolerance, so they are equal.
  double m = (x * y == 0) ? 1.0 : std::max(std::fabs(x), std::fabs(y));
  if (m == 0) return op == BinOp::kEq || op == BinOp::kLe || op == BinOp::kGe;
  switch (op) {
    case BinOp::kEq: return std::fabs(x - y) / m <= kEpsilon;
    case BinOp::kNe: return std::fabs(x - y) / m > kEpsilon;
    case BinOp::kGt: return (x - y) / m > kEpsilon;
    // Comparing with the negative tolerance lets nearly equal values pass `>=` and `<=`, in step
    // with `==`.
    case BinOp::kGe: return (x - y) / m > -kEpsilon;
    case BinOp::kLt: return (y - x) / m > kEpsilon;
    case BinOp::kLe: return (y - x) / m > -kEpsilon;
    default: return false;
  }
}

bool is_comparison(BinOp op) {
  return op == BinOp::kEq || op == BinOp::kNe || op == BinOp::kLt || op == BinOp::kLe || op == BinOp::kGt ||
         op == BinOp::kGe;
}

Value float_op(BinOp op, double a, double b, bool& handled) {
  // `handled` turns false for operators floats do not have, such as ranges and bit operations, so
  // that `binary_op` can go on to its other cases.
  handled = true;
  switch (op) {
    case BinOp::kAdd: return a + b;
    case BinOp::kSub: return a - b;
    case BinOp::kMul: return a * b;
    // Dividing by 0.0 follows IEEE arithmetic and gives an infinity or NaN, unlike integer
    // division, which throws.
    case BinOp::kDiv: return a / b;
    case BinOp::kMod: return std::fmod(a, b);
    case BinOp::kPow: return std::pow(a, b);
    default:
      if (is_comparison(op)) return float_compare(op, a, b);
      handled = false;
      return Value();
  }
}

// Callers must test `is_text` first: anything but a char is read as a string.
std::string text_of(const Value& v) {
  return v.is_char() ? char_to_string(v.as_char()) : v.as_string();
}

bool is_text(const Value& v) { return v.is_string() || v.is_char(); }

}  // namespace

Int checked_add(Int a, Int b, Position pos) {
  Int r;
  // The builtin returns true on overflow, so `r` is used only when it holds the exact sum.
  if (__builtin_add_overflow(a, b, &r)) throw arith_error("Addition overflow: " + op_text(a, "+", b), pos);
  return r;
}
Int checked_sub(Int a, Int b, Position pos) {
  Int r;
  if (__builtin_sub_overflow(a, b, &r)) throw arith_error("Subtraction overflow: " + op_text(a, "-", b), pos);
  return r;
}
Int checked_mul(Int a, Int b, Position pos) {
  Int r;
  if (__builtin_mul_overflow(a, b, &r)) throw arith_error("Multiplication overflow: " + op_text(a, "*", b), pos);
  return r;
}
Int checked_neg(Int a, Position pos) {
  if (a == INT64_MIN) throw arith_error("Negation overflow: -" + std::to_string(a), pos);
  return -a;
}

std::string signature(const std::string& name, const Value* args, size_t n) {
  std::string s = name + " (";
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += signature_type_name(args[i]);
  }
  return s + ")";
}

Error function_not_found(const std::string& name, const Value* args, size_t n, Position pos) {
  Error e = make_error(ErrorKind::kFunctionNotFound, "Function not found: " + signature(name, args, n), pos);
  // `detail` keeps the signature without the message prefix.
  e.detail = signature(name, args, n);
  return e;
}

// Call this with the final length before building the string, so that an oversized one is never
// allocated. It also charges one unit of work per 32 bytes.
void check_string_size(size_t bytes, Position pos) {
  if (bytes > kMaxStringBytes) throw make_error(ErrorKind::kDataTooLarge, "Length of string too large", pos);
  note_work(bytes / 32);
}

void check_array_size(size_t length, Position pos) {
  if (length > kMaxContainerLength) throw make_error(ErrorKind::kDataTooLarge, "Size of array too large", pos);
}

Error type_mismatch(std::string_view actual, std::string_view requested, Position pos) {
  Error e = make_error(ErrorKind::kMismatchDataType,
                       "Data type incorrect: " + std::string(actual) + " (expecting " + std::string(requested) + ")",
                       pos);
  e.detail = requested;
  e.actual = actual;
  return e;
}

void charge_search(size_t haystack, size_t needle) {
  // A rough cost for a search, charged before it starts: 6400 bytes searched for 10 cost 100 * 10
  // + 10 = 1010. A text under 64 bytes costs only the needle's length.
  note_work(haystack / 64 * needle + needle);
  if (work_exceeded()) throw make_error(ErrorKind::kTooManyOperations, "Too many operations", Position{});
}

// `find` must not be empty: an empty match would never move `pos` forward and the loop would not
// end. Matches do not overlap and replacements are not searched again, so replacing `aa` by `b` in
// `aaa` gives `ba`.
std::string replace_all(std::string_view s, std::string_view find, std::string_view repl) {
  charge_search(s.size(), find.size());
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t at = s.find(find, pos);
    if (at == std::string_view::npos) break;
    out.append(s, pos, at - pos);
    out.append(repl);
    pos = at + find.size();
  }
  out.append(s, pos);
  return out;
}

// Compares by content and recurses into arrays and maps. With `exact`, types must match and floats
// use plain `==`; without it 1 equals 1.0, a char equals a string of that one character, and
// floats use the tolerance.
bool values_equal(const Value& av, const Value& bv, bool exact) {
  const Value& a = av.flat();
  const Value& b = bv.flat();
  if (a.is_array() || a.is_map()) {
    // Each nested container costs work and checks the stack, because the depth and size of the
    // recursion depend on the script's data.
    note_work(1);
    if (work_exceeded()) throw make_error(ErrorKind::kTooManyOperations, "Too many operations", Position{});
    if (stack_exhausted()) throw make_error(ErrorKind::kStackOverflow, "Stack overflow", Position{});
  }
  if (a.type() != b.type()) {
    if (exact) return false;
    if ((a.is_int() || a.is_float()) && (b.is_int() || b.is_float())) {
      double x = a.is_int() ? static_cast<double>(a.as_int()) : a.as_float();
      double y = b.is_int() ? static_cast<double>(b.as_int()) : b.as_float();
      return float_compare(BinOp::kEq, x, y);
    }
    if (is_text(a) && is_text(b)) return text_of(a) == text_of(b);
    return false;
  }
  switch (a.type()) {
    case Type::kUnit: return true;
    case Type::kBool: return a.as_bool() == b.as_bool();
    case Type::kInt: return a.as_int() == b.as_int();
    case Type::kFloat: return exact ? a.as_float() == b.as_float() : float_compare(BinOp::kEq, a.as_float(), b.as_float());
    case Type::kChar: return a.as_char() == b.as_char();
    case Type::kString: return a.as_string() == b.as_string();
    case Type::kArray: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!values_equal(x[i], y[i], exact)) return false;
      return true;
    }
    case Type::kMap: {
      const Map& x = a.as_map();
      const Map& y = b.as_map();
      if (x.size() != y.size()) return false;
      // Both maps are sorted by key, so equal maps meet the same key at each step. The size test
      // above keeps `j` from running past its end.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !values_equal(i->second, j->second, exact)) return false;
      return true;
    }
    case Type::kRange:
    case Type::kRangeIncl:
      // The types are already known to match here, so an exclusive range never equals an inclusive
      // one.
      return a.as_range().start == b.as_range().start && a.as_range().end == b.as_range().end;
    case Type::kBlob: return a.as_blob() == b.as_blob();
    case Type::kTimestamp: return a.as_timestamp().at == b.as_timestamp().at;
    default: return false;
  }
}

// `pos` is used for unsupported operands and size limits, `arith_pos` for integer arithmetic
// errors.
Value binary_op(BinOp op, const Value& av, const Value& bv, Position pos, Position arith_pos) {
  const Value& a = av.flat();
  const Value& b = bv.flat();
  Type ta = a.type(), tb = b.type();
  if (ta == Type::kInt && tb == Type::kInt) {
    // `in` and `not in` have no integer meaning and must be kept from `int_op`, whose default case
    // would answer false.
    if (op != BinOp::kIn && op != BinOp::kNotIn) return int_op(op, a.as_int(), b.as_int(), arith_pos);
  }
  bool a_num = ta == Type::kInt || ta == Type::kFloat;
  bool b_num = tb == Type::kInt || tb == Type::kFloat;
  if (a_num && b_num && (ta == Type::kFloat || tb == Type::kFloat)) {
    double x = ta == Type::kInt ? static_cast<double>(a.as_int()) : a.as_float();
    double y = tb == Type::kInt ? static_cast<double>(b.as_int()) : b.as_float();
    bool handled;
    Value r = float_op(op, x, y, handled);
    if (handled) return r;
  }
  // A range with a missing end (`5..`, `..5`): the end is the largest
  // integer, the start 0.
  if ((op == BinOp::kRange || op == BinOp::kRangeIncl) && (ta == Type::kInt || ta == Type::kUnit) &&
      (tb == Type::kInt || tb == Type::kUnit) && ta != tb) {
    // The types differ at this point, so exactly one bound is missing and the other is an integer.
    return Value::range(ta == Type::kInt ? a.as_int() : 0, tb == Type::kInt ? b.as_int() : INT64_MAX,
                        op == BinOp::kRangeIncl);
  }
  // Text.
  if (op == BinOp::kAdd) {
    if (ta == Type::kString && tb == Type::kUnit) return a;
    if (ta == Type::kUnit && tb == Type::kString) return b;
    // One string is enough to join with a value of another type, which is turned into display
    // text: "n=" + 5 gives "n=5". Without a string both sides must be chars, so 'a' + 1 goes on to
    // the error at the end.
    if (ta == Type::kString || tb == Type::kString || (is_text(a) && is_text(b))) {
      std::string x = is_text(a) ? text_of(a) : display_text(a);
      std::string y = is_text(b) ? text_of(b) : display_text(b);
      if ((is_text(a) && is_text(b)) || (ta == Type::kString && tb != Type::kChar) ||
          (tb == Type::kString && ta != Type::kChar)) {
        check_string_size(x.size() + y.size(), pos);
        return Value(x + y);
      }
    }
    if (ta == Type::kArray && tb == Type::kArray) {
      // The limit is tested before the copy, so a result that is too large is never built.
      check_array_size(a.as_array().size() + b.as_array().size(), pos);
      note_work(a.as_array().size() + b.as_array().size());
      Array out = a.as_array();
      out.insert(out.end(), b.as_array().begin(), b.as_array().end());
      return Value(std::move(out));
    }
    if (ta == Type::kMap && tb == Type::kMap) {
      note_work(a.as_map().size() + b.as_map().size());
      Map out = a.as_map();
      // On a shared key the right-hand map wins.
      for (const auto& [k, v] : b.as_map()) out[k] = v;
      return Value(std::move(out));
    }
  }
  if (op == BinOp::kSub && ta == Type::kString && is_text(b)) {
    std::string what = text_of(b);
    // The test for empty text protects `replace_all`, which cannot take it. Subtraction removes
    // every match: "banana" - "an" is "ba".
    return what.empty() ? a : Value(replace_all(a.as_string(), what, ""));
  }
  if (ta == Type::kBool && tb == Type::kBool) {
    bool x = a.as_bool(), y = b.as_bool();
    switch (op) {
      case BinOp::kBitAnd: return x && y;
      case BinOp::kBitOr: return x || y;
      case BinOp::kBitXor: return x != y;
      default:
        // Other operators leave the switch and end in the error below.
        if (is_comparison(op)) return ordered(op, x, y);
    }
  }
  if (is_comparison(op)) {
    // A char is compared as its one-character string, so it can be ordered against a string.
    if (is_text(a) && is_text(b)) return ordered(op, text_of(a), text_of(b));
    if (ta == Type::kChar && tb == Type::kChar) return ordered(op, a.as_char(), b.as_char());
    // The iterators (`chars`, `bits`, stepped `range`) are types of their
    // own in Rhai, though all are named "range": two of different kinds
    // compare like any two values of different types.
    bool same = ta == tb && (ta != Type::kIterator || a.as_iterator().kind == b.as_iterator().kind);
    // Values of different types are simply unequal: 1 != "1" is true, and the other comparisons
    // are false without an error.
    if (!same) return op == BinOp::kNe;
    if (ta == Type::kUnit) return op == BinOp::kEq;
    if (op == BinOp::kEq || op == BinOp::kNe) {
      switch (ta) {
        case Type::kArray: case Type::kMap: case Type::kRange: case Type::kRangeIncl: case Type::kBlob:
        case Type::kTimestamp: {
          // For these types only `==` and `!=` exist; ordering two arrays, for example, falls
          // through to the error. Timestamps are the exception, handled just below.
          bool eq = values_equal(a, b);
          return op == BinOp::kEq ? eq : !eq;
        }
        default: break;
      }
    }
    if (ta == Type::kTimestamp) return ordered(op, a.as_timestamp().at, b.as_timestamp().at);
  }
  Value args[2] = {a, b};
  throw function_not_found(binop_text(op), args, 2, pos);
}

Value unary_op(UnaryOp op, const Value& av, Position pos) {
  const Value& a = av.flat();
  switch (op) {
    case UnaryOp::kNeg:
      // Uses the checked negation, because -INT64_MIN does not fit an Int.
      if (a.is_int()) return checked_neg(a.as_int(), pos);
      if (a.is_float()) return -a.as_float();
      throw function_not_found("-", &a, 1, pos);
    case UnaryOp::kPlus:
      if (a.is_int() || a.is_float()) return a;
      throw function_not_found("+", &a, 1, pos);
    case UnaryOp::kNot:
      if (a.is_bool()) return !a.as_bool();
      throw function_not_found("!", &a, 1, pos);
  }
  return Value();
}

}  // namespace tf::rhai
