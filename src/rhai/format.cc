/*
 * Turns script values into text, in a form for display and one for debugging, and separately for
 * scripts and for the host. The public functions pick an entry point of Formatter and say whether
 * characters inside containers are quoted. Formatter appends to one string: `top` writes a value
 * standing alone, `element` writes one inside an array or map, and the two call each other for
 * nested containers. The limits on stack, text size and work are checked on entry to `top`, so
 * deep or huge values end in an error.
 */
#include "rhai/format.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "rhai/ast.h"
#include "rhai/error.h"
#include "rhai/stack_guard.h"
#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

// Without a precision argument, std::to_chars writes the fewest digits that read back as the same
// double. The buffer has room for the longest fixed form, which needs a little over 320 characters
// for the smallest magnitudes.
std::string shortest(double x, std::chars_format fmt) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, fmt);
  return std::string(buf, res.ptr);
}

// Rust's scientific form: shortest digits, "e", exponent without "+" or
// leading zeros ("1e20", "1.5e-7").
std::string scientific(double x) {
  // to_chars pads the exponent to two digits and signs it: "1e+20" is split into "1" and "20" and
  // becomes "1e20", and "1.5e-07" becomes "1.5e-7".
  std::string s = shortest(x, std::chars_format::scientific);
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  size_t nz = exp.find_first_not_of('0');
  exp = nz == std::string::npos ? "0" : exp.substr(nz);
  return mant + "e" + (neg ? "-" : "") + exp;
}

std::string fixed(double x) {
  std::string s = shortest(x, std::chars_format::fixed);
  // A whole number gets ".0" so that 3.0 does not read like the integer 3.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string special(double x) {
  if (std::isnan(x)) return "NaN";
  return x > 0 ? "inf" : "-inf";
}

// Rust's Debug of a char: quoted, with escapes.
std::string quoted_char(char32_t c) {
  // Quotes swap roles compared with a string: the single quote needs the escape and the double
  // quote does not. Other characters borrow the string escapes, with the outer pair of quotes
  // replaced.
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string s = debug_quoted(char_to_string(c));
  return "'" + s.substr(1, s.size() - 2) + "'";
}

struct Formatter {
  bool quote_chars;  // inside containers

  // Handles the types that look different inside a container and leaves the rest to `top`: a unit
  // is "()" here but empty text there, and a string gains quotes.
  void element(std::string& out, const Value& v) {
    const Value& x = v.flat();
    switch (x.type()) {
      case Type::kString: out += debug_quoted(x.as_string()); break;
      case Type::kChar:
        if (quote_chars) out += quoted_char(x.as_char());
        else utf8_append(out, x.as_char());
        break;
      case Type::kFloat: out += float_debug(x.as_float()); break;
      case Type::kUnit: out += "()"; break;
      default: top(out, x); break;
    }
  }

  void top(std::string& out, const Value& v) {
    // These errors carry no position because the formatter does not know one.
    // Interpreter::call_builtin fills in the call's position when the formatting ran inside a
    // built-in.
    if (stack_exhausted()) throw make_error(ErrorKind::kStackOverflow, "Stack overflow", Position{});
    if (out.size() > kMaxStringBytes) throw make_error(ErrorKind::kDataTooLarge, "Length of string too large", Position{});
    note_work(1);
    if (work_exceeded()) throw make_error(ErrorKind::kTooManyOperations, "Too many operations", Position{});
    const Value& x = v.flat();
    switch (x.type()) {
      case Type::kUnit: break;
      case Type::kBool: out += x.as_bool() ? "true" : "false"; break;
      case Type::kInt: out += std::to_string(x.as_int()); break;
      case Type::kFloat: out += float_display(x.as_float()); break;
      case Type::kChar: utf8_append(out, x.as_char()); break;
      case Type::kString: out += x.as_string(); break;
      case Type::kArray: {
        out += '[';
        bool first = true;
        for (const Value& item : x.as_array()) {
          if (!first) out += ", ";
          first = false;
          element(out, item);
        }
        out += ']';
        break;
      }
      case Type::kMap: {
        out += "#{";
        bool first = true;
        for (const auto& [k, item] : x.as_map()) {
          if (!first) out += ", ";
          first = false;
          out += debug_quoted(k);
          out += ": ";
          element(out, item);
        }
        out += '}';
        break;
      }
      case Type::kFnPtr: out += "Fn(" + x.as_fnptr().name + ")"; break;
      case Type::kRange:
      case Type::kRangeIncl: {
        const RangeObj& r = x.as_range();
        out += std::to_string(r.start);
        out += x.type() == Type::kRange ? ".." : "..=";
        // An end of INT64_MAX marks an open range, so `5..` prints as "5.." with nothing after the
        // dots.
        if (r.end != INT64_MAX) out += std::to_string(r.end);
        break;
      }
      case Type::kIterator: out += std::string(internal_type_name(x)); break;
      case Type::kBlob: {
        static const char* kHex = "0123456789abcdef";
        out += '[';
        for (uint8_t b : x.as_blob()) {
          out += kHex[b >> 4];
          out += kHex[b & 15];
        }
        out += ']';
        break;
      }
      case Type::kTimestamp: out += "<timestamp>"; break;
      case Type::kShared: break;
    }
  }
};

}  // namespace

std::string float_display(double x) {
  // Negative zero loses its sign here, while float_debug keeps it.
  if (x == 0) return "0.0";
  if (!std::isfinite(x)) return special(x);
  double a = std::fabs(x);
  // The bounds lie just below the round powers of ten, so 1e13 prints as "1e13", while 1e-13 is
  // still written out in full.
  if (a > 9999999827968.0 || a < 9.9999998245167e-14) return scientific(x);
  return fixed(x);
}

std::string float_plain(double x) {
  if (!std::isfinite(x)) return special(x);
  std::string sci = shortest(x, std::chars_format::scientific);  // "-9.3e+18"
  size_t e = sci.find('e');
  // The digits are laid out again around the exponent. 1234.5 is "1.2345e+03": digits "12345",
  // four of them whole, giving "1234.5". 0.0001 is "1e-04": `whole` is -3, so three zeros follow
  // "0.". 1e20 has one digit and `whole` 21, so twenty zeros are appended, without ".0".
  int exp = std::stoi(sci.substr(e + 1));
  std::string sign = sci[0] == '-' ? "-" : "";
  std::string digits;
  for (char c : sci.substr(sign.size(), e - sign.size()))
    if (c != '.') digits += c;
  int whole = exp + 1;  // digits before the decimal point
  if (whole <= 0) return sign + "0." + std::string(static_cast<size_t>(-whole), '0') + digits;
  if (whole >= static_cast<int>(digits.size()))
    return sign + digits + std::string(static_cast<size_t>(whole) - digits.size(), '0');
  return sign + digits.substr(0, static_cast<size_t>(whole)) + "." + digits.substr(static_cast<size_t>(whole));
}

std::string float_debug(double x) {
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  if (!std::isfinite(x)) return special(x);
  double a = std::fabs(x);
  if (a >= 1e-4 && a < 1e16) return fixed(x);
  return scientific(x);
}

std::string display_text(const Value& v) {
  std::string out;
  Formatter{false}.top(out, v);
  return out;
}

std::string debug_text(const Value& v) {
  const Value& x = v.flat();
  switch (x.type()) {
    case Type::kUnit: return "()";
    case Type::kString: return debug_quoted(x.as_string());
    case Type::kFloat: return float_debug(x.as_float());
    // Containers need no debug form of their own, since `element` already writes their contents
    // that way.
    default: return display_text(x);
  }
}

std::string host_display(const Value& v) {
  std::string out;
  Formatter{true}.top(out, v);
  return out;
}

std::string host_debug(const Value& v) {
  const Value& x = v.flat();
  std::string out;
  Formatter f{true};
  // A lone scalar goes through `element` so that it gets the same quotes as inside a container.
  if (x.is_array() || x.is_map()) f.top(out, x);
  else f.element(out, x);
  return out;
}

}  // namespace tf::rhai
