#include "json/python_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

// Characters Python's repr escapes because str.isprintable() is false for
// them: controls, the no-break and format characters a reader would not
// see, the line and paragraph separators. (The full rule covers every
// unassigned and private code point too; these are the ones that turn up.)
bool python_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) return true;
  if (c >= 0x2000 && c <= 0x200f) return true;  // spaces of other widths, zero-width marks
  if (c >= 0x2028 && c <= 0x202f) return true;  // separators, bidi controls, narrow no-break space
  if (c >= 0x2060 && c <= 0x206f) return true;  // word joiner, invisible operators
  return c == 0x1680 || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

std::string hex_escape(char32_t c) {
  char buf[16];
  if (c <= 0xff) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  else if (c <= 0xffff) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
  else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
  return buf;
}

// Decodes one UTF-8 sequence of valid text at `i`, advancing `i`.
char32_t next_code_point(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += len;
  return c;
}

// repr() of a str: single quotes unless the text holds a single quote and
// no double quote.
std::string python_string_repr(std::string_view raw) {
  const std::string text = lossy_utf8(raw);
  const bool has_single = text.find('\'') != std::string::npos;
  const bool has_double = text.find('"') != std::string::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_code_point(text, i);
    if (c == static_cast<char32_t>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (python_unprintable(c)) {
      out += hex_escape(c);
    } else {
      out.append(text, start, i - start);
    }
  }
  out += quote;
  return out;
}

}  // namespace

std::string python_float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form: d.ddde±x.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, end);
  const size_t e = sci.find('e');
  const int exponent = std::stoi(sci.substr(e + 1));
  std::string sign;
  std::string mantissa = sci.substr(0, e);
  if (mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // Python switches to an exponent when the decimal point would sit more
  // than 16 places right of the first digit or 4 places left of it.
  const int point = exponent + 1;  // digits before the decimal point
  if (point > 16 || point < -3) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
  }
  std::string out = sign;
  if (point <= 0) {
    out += "0." + std::string(-point, '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits + std::string(point - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, point) + "." + digits.substr(point);
  }
  return out;
}

namespace {

// python_repr with "$NAME" strings of `live` written as bare names. Stops
// descending into arrays and objects once `out` holds more than `budget`
// bytes: what follows would be cut from the shown text anyway.
void append_repr(std::string& out, const Json& value, const std::set<std::string>* live, size_t budget) {
  switch (value.type()) {
    case Json::value_t::null: out += "None"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "True" : "False"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<int64_t>()); return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); return;
    case Json::value_t::number_float: out += python_float_repr(value.get<double>()); return;
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      if (live != nullptr && text.starts_with('$') && live->contains(text.substr(1))) {
        out += text.substr(1);
      } else {
        out += python_string_repr(text);
      }
      return;
    }
    case Json::value_t::array: {
      out += '[';
      for (size_t i = 0; i < value.size(); ++i) {
        if (out.size() > budget) return;
        if (i > 0) out += ", ";
        append_repr(out, value[i], live, budget);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (out.size() > budget) return;
        if (!first) out += ", ";
        first = false;
        out += python_string_repr(key) + ": ";
        append_repr(out, member, live, budget);
      }
      out += '}';
      return;
    }
    default: out += to_json_text(value); return;  // binary and discarded values never come from reports
  }
}

}  // namespace

std::string python_repr(const Json& value) {
  std::string out;
  append_repr(out, value, nullptr, std::string::npos);
  return out;
}

std::string shorten_text(std::string_view raw, size_t max_chars) {
  const std::string text = lossy_utf8(raw);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continues a character
    if (chars++ == max_chars) return text.substr(0, i) + "\u2026";
  }
  return text;
}

std::string python_call(std::string_view function, const std::vector<Json>& args,
                        const std::set<std::string>& live_names) {
  // A character is at most 4 bytes: past this many, an argument is cut.
  constexpr size_t kArgumentBudget = 4 * kMaxShownArgumentChars + 4;
  std::string call(function);
  call += '(';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) call += ", ";
    std::string arg;
    append_repr(arg, args[i], &live_names, kArgumentBudget);
    call += shorten_text(arg, kMaxShownArgumentChars);
    // Past the bound of the whole call the remaining arguments are not read.
    if (call.size() > 4 * kMaxShownInputChars + 4) break;
  }
  call += ')';
  return shorten_text(call, kMaxShownInputChars);
}

std::string python_message(std::string_view message, const std::optional<std::string>& expected,
                           const std::optional<std::string>& actual) {
  // The exact comparison's "expected E, got A": E is "null" when the case
  // has no expected value to show.
  constexpr std::string_view kExpected = "expected ";
  const std::string got = actual ? ", got " + *actual : "";
  if (actual && message.starts_with(kExpected) && message.ends_with(got) &&
      message.size() > kExpected.size() + got.size()) {
    const std::string_view wanted = message.substr(kExpected.size(), message.size() - kExpected.size() - got.size());
    if (expected && wanted == *expected) return "";
    if (parse_json(wanted).ok() && parse_json(*actual).ok()) {
      return "expected " + python_display(wanted) + ", got " + python_display(*actual);
    }
  }
  if (actual && message.size() > actual->size() && message.ends_with(" " + *actual) && parse_json(*actual).ok()) {
    return std::string(message.substr(0, message.size() - actual->size())) + python_display(*actual);
  }
  return std::string(message);
}

std::string expected_display(std::string_view expected) {
  constexpr std::string_view kErrorSuffix = " error";
  if (!parse_json(expected).ok() && expected.size() > kErrorSuffix.size() && expected.ends_with(kErrorSuffix)) {
    return "raises " + std::string(expected.substr(0, expected.size() - kErrorSuffix.size()));
  }
  return python_display(expected);
}

std::string python_display(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::string(text);
  return python_repr(*parsed);
}

}  // namespace tf
