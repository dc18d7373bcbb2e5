/*
 * Turns Json values into compact text and reads JSON text back, reporting errors by line and
 * column. On the writing side, a recursive walk appends to one output string and passes strings
 * and floats to their own formatters, which are also offered alone. On the reading side, a
 * recursive-descent parser moves a single position through the text; each parsing step starts at
 * its first character and leaves the position just after what it consumed. A syntax error is
 * thrown from whatever depth it occurs at and becomes an error value at the public entry point.
 * Floats are written with a fraction or an exponent, which is what makes the reader take them as
 * floats again.
 */
#include "json/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/text.h"

namespace tf {
namespace {

// ---------------------------------------------------------------- writing

void append_escaped(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // The comparison with 0x20 below needs an unsigned value: where char is signed, the bytes of
    // multi-byte UTF-8 characters are negative and would be escaped as control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          // Bytes from 0x20 up, including UTF-8 sequences, are copied unchanged and not validated
          // here.
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Shortest round-trip digits of a finite non-zero |x| and the decimal
// exponent of its first digit: x = 0.d1d2...dn * 10^point.
struct Digits {
  std::string digits;
  int point;
};

// Gets the digits by printing |x| in scientific form and taking the text apart. For 1.5e+300 the
// digits are "15" and the printed exponent is 300, so point is 301, since 0.15 * 10^301 is the
// same number. The caller must have dealt with zero, infinities and NaN before.
Digits shortest_digits(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, r.ptr - buf);  // e.g. "1.5e+300"
  size_t e_pos = sci.find('e');
  Digits d;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') d.digits.push_back(c);
  }
  std::string_view exponent = sci.substr(e_pos + 1);
  // from_chars accepts a leading minus but not a plus.
  if (exponent.starts_with('+')) exponent.remove_prefix(1);
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.point);
  // The printed form has one digit before its decimal point, while Digits puts the point before
  // the first digit, hence one power of ten more.
  d.point += 1;
  return d;
}

void append_float(std::string& out, double x) {
  // JSON has no notation for NaN or the infinities, so they become null and do not read back as
  // floats.
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss; it is
  // written as -0.0.
  if (std::signbit(x)) out.push_back('-');
  if (x == 0) {
    out += "0.0";
    return;
  }
  Digits d = shortest_digits(x);
  int n = static_cast<int>(d.digits.size());
  // Plain notation covers 0.00001 (point -4) up to 16 digits before the decimal point; 1e-6 (point
  // -5) and 1e16 (point 17) take the exponent form.
  if (d.point > -5 && d.point <= 16) {
    // Plain decimal notation, always with a fraction.
    if (d.point <= 0) {
      // The value is below 1: digits "12" with point -2 give 0.0012.
      out += "0.";
      out.append(static_cast<size_t>(-d.point), '0');
      out += d.digits;
    } else if (d.point >= n) {
      // A whole number, padded with zeros up to its point: digits "15" with point 4 give 1500.0.
      // The trailing .0 keeps it a float when read back.
      out += d.digits;
      out.append(static_cast<size_t>(d.point - n), '0');
      out += ".0";
    } else {
      // The point falls among the digits: "125" with point 2 gives 12.5.
      out.append(d.digits, 0, d.point);
      out.push_back('.');
      out.append(d.digits, d.point);
    }
    return;
  }
  out.push_back(d.digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  out.push_back('e');
  // With one digit before the decimal point the exponent is one less than point. It has no plus
  // sign and no padding, as in 1.5e-7 or 1e300.
  out += std::to_string(d.point - 1);
}

// Appends without spaces or line breaks, calling itself for nested arrays and objects. Object
// members come out in the order the Json object iterates them.
void append_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      break;
    case Json::value_t::number_float:
      append_float(out, v.get<double>());
      break;
    case Json::value_t::string:
      append_escaped(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : v) {
        if (!first) out.push_back(',');
        first = false;
        append_value(out, item);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_escaped(out, it.key());
        out.push_back(':');
        append_value(out, it.value());
      }
      out.push_back('}');
      break;
    }
    default:
      // The remaining kinds of Json value, such as binary, have no JSON text and are written as
      // null.
      out += "null";
  }
}

// ---------------------------------------------------------------- reading

// Nesting deeper than this is refused, so hostile output cannot exhaust the
// stack of the recursive reader.
constexpr int kMaxDepth = 128;

// Thrown by Reader::fail and caught in parse_json; the message already includes the position.
struct ParseFailure {
  std::string message;
};

// Holds only a view, so the text must outlive the reader. One reader parses one document, as the
// position is never reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Json document() {
    skip_space();
    Json v = value(0);
    skip_space();
    // Exactly one value is allowed; anything but white space after it is an error.
    if (pos_ < text_.size()) fail("trailing characters", 1);
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what, int consume = 0) {
    // The position of the offending character, read with it; at the end of
    // the text, that of the last character read.
    size_t upto = std::min(text_.size(), pos_ + static_cast<size_t>(consume));
    throw ParseFailure{what + reader_position(text_.substr(0, upto))};
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // JSON's own white space, the four characters RFC 8259 allows between
  // tokens; not Unicode White_Space (base/text.h), which would accept
  // documents other JSON readers refuse.
  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  // Chooses the parser from the first character; callers skip white space beforehand. depth is the
  // number of containers already open, so an outermost array runs at depth 1 and a container at
  // depth 129 is refused.
  Json value(int depth) {
    if (at_end()) fail("EOF while parsing a value");
    char c = peek();
    switch (c) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return Json(string());
      case 't': literal("true"); return Json(true);
      case 'f': literal("false"); return Json(false);
      case 'n': literal("null"); return Json(nullptr);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("expected value", 1);
    }
  }

  void literal(std::string_view word) {
    for (char w : word) {
      if (at_end()) fail("EOF while parsing a value");
      if (peek() != w) fail("expected ident", 1);
      ++pos_;
    }
  }

  Json array(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded", 1);
    ++pos_;  // [
    Json arr = Json::array();
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      return arr;
    }
    while (true) {
      skip_space();
      arr.push_back(value(depth));
      skip_space();
      if (at_end()) fail("EOF while parsing a list");
      if (peek() == ',') {
        ++pos_;
        skip_space();
        // Checked here because the next round would otherwise report the bracket as a missing
        // value.
        if (!at_end() && peek() == ']') fail("trailing comma", 1);
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return arr;
      }
      fail("expected `,` or `]`", 1);
    }
  }

  Json object(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded", 1);
    ++pos_;  // {
    Json obj = Json::object();
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return obj;
    }
    while (true) {
      skip_space();
      if (at_end()) fail("EOF while parsing an object");
      if (peek() != '"') fail("key must be a string", 1);
      std::string key = string();
      skip_space();
      if (at_end()) fail("EOF while parsing an object");
      if (peek() != ':') fail("expected `:`", 1);
      ++pos_;
      skip_space();
      // A repeated key overwrites the earlier value, so the last one wins.
      obj[key] = value(depth);
      skip_space();
      if (at_end()) fail("EOF while parsing an object");
      if (peek() == ',') {
        ++pos_;
        skip_space();
        if (!at_end() && peek() == '}') fail("trailing comma", 1);
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return obj;
      }
      fail("expected `,` or `}`", 1);
    }
  }

  // Reads exactly four hex digits, giving 0 to 0xFFFF, and leaves pos_ after them.
  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) fail("EOF while parsing a string");
      char c = peek();
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else fail("invalid escape", 1);
      v = v * 16 + static_cast<unsigned>(d);
      ++pos_;
    }
    return v;
  }

  // Starts just after the backslash and appends the decoded character to out.
  void escape(std::string& out) {
    if (at_end()) fail("EOF while parsing a string");
    char c = peek();
    ++pos_;
    switch (c) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': break;
      // Steps back so that fail counts the bad character once, not the one after it.
      default: --pos_; fail("invalid escape", 1);
    }
    unsigned cp = hex4();
    // A code unit from the low surrogate range may only follow a high one.
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
        fail("unexpected end of hex escape");
      }
      pos_ += 2;
      unsigned low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
  }

  std::string string() {
    ++pos_;  // opening quote
    std::string out;
    size_t start = pos_;
    while (true) {
      if (at_end()) fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        ++pos_;
        escape(out);
        continue;
      }
      if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string", 1);
      out.push_back(static_cast<char>(c));
      ++pos_;
    }
    // Validity is checked once over the whole decoded string. The failing byte is not known by
    // then, so the error points at the first character after the opening quote.
    if (!is_valid_utf8(out)) {
      pos_ = start;
      fail("invalid unicode code point", 1);
    }
    return out;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks JSON's number grammar by hand, as from_chars is looser about forms such as leading
  // zeros, and then converts the text. Non-negative integers become uint64_t, negative ones
  // int64_t, and numbers with a fraction or exponent double.
  Json number() {
    size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (at_end()) fail("EOF while parsing a value");
    if (!is_digit(peek())) fail("invalid number", 1);
    if (peek() == '0') {
      ++pos_;
      // A leading zero must stand alone: 0 and 0.5 are accepted, 01 is not.
      if (!at_end() && is_digit(peek())) fail("invalid number", 1);
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++pos_;
      if (at_end()) fail("EOF while parsing a value");
      if (!is_digit(peek())) fail("invalid number", 1);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end()) fail("EOF while parsing a value");
      if (!is_digit(peek())) fail("invalid number", 1);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    std::string lexeme(text_.substr(start, pos_ - start));
    if (!is_float) {
      if (negative) {
        int64_t v;
        auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
        if (r.ec == std::errc()) return Json(v);
      } else {
        uint64_t v;
        auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
        // 18446744073709551615 still fits here; one more overflows and falls through to the float
        // conversion.
        if (r.ec == std::errc()) return Json(v);
      }
      // Integers beyond 64 bits read as floats.
    }
    // from_chars, unlike strtod, reads the same whatever the process's
    // C locale says the decimal point is.
    double d = 0;
    auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), d);
    // from_chars reports this for both overflow and underflow and leaves d unchanged, so the text
    // itself must tell which it was.
    if (r.ec == std::errc::result_out_of_range) {
      if (beyond_largest_double(lexeme)) fail("number out of range");
      d = negative ? -0.0 : 0.0;  // too close to zero for a double
    }
    return Json(d);
  }

  /// For a JSON number too large or too close to zero for a double: whether
  /// it is too large, i.e. its first non-zero digit stands for a positive
  /// power of ten.
  static bool beyond_largest_double(std::string_view lexeme) {
    const size_t e = lexeme.find_first_of("eE");
    const std::string_view mantissa = lexeme.substr(0, e);
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view text = lexeme.substr(e + 1);
      if (text.starts_with('+')) text.remove_prefix(1);
      auto r = std::from_chars(text.data(), text.data() + text.size(), exponent);
      // The exponent consists of digits by now, so the conversion can fail only by overflowing.
      if (r.ec != std::errc()) return !text.starts_with('-');  // beyond 64 bits: the sign decides
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_of("123456789");
    // lead is the power of ten of the first non-zero digit before the exponent applies: 2 for 123,
    // -3 for 0.001. The mantissa must have a non-zero digit.
    const int64_t lead = first < point ? static_cast<int64_t>(point - first - 1) : -static_cast<int64_t>(first - point);
    // Same as exponent + lead > 0, but without a sum that could overflow. 1e400 gives 400 > 0, too
    // large; 0.001e-400 gives -400 > 3, false, so it is close to zero.
    return exponent > -lead;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

std::string float_text(double x) {
  std::string out;
  append_float(out, x);
  return out;
}

// Lines count from 1, and the column is the number of bytes since the last newline, so a
// multi-byte character advances it by more than one.
std::string reader_position(std::string_view consumed) {
  size_t line = 1, column = 0;
  for (char c : consumed) {
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Never uses an exponent, and whole numbers get no fraction: 3.0 gives "3", where float_text gives
// "3.0". The buffer is ample, as the largest doubles have 309 digits before the point and the
// smallest need fewer than 350 characters.
std::string decimal_text(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "inf" : "-inf");
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string quoted_json_string(std::string_view s) {
  std::string out;
  append_escaped(out, s);
  return out;
}

// Turns the reader's exception into an error value; other exceptions, such as a failed allocation,
// pass through.
Expected<Json> parse_json(std::string_view text) {
  try {
    return Reader(text).document();
  } catch (const ParseFailure& f) {
    return unexpected(f.message);
  }
}

}  // namespace tf
