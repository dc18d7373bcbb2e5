/*
 * Checks, repairs, measures and splits UTF-8 text held as bytes, and prepares it for display in
 * messages. Validation stops where valid_sequence_length returns 0, while lossy_utf8 replaces the
 * bad run there and goes on. utf8_character_at decodes without such checks, so the display
 * functions validate or repair the text before they call it. Apart from constants, the state kept
 * between calls is the table of encoded white space and the "C" locale, each built once on first
 * use.
 */
#include "base/text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace tf {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 if invalid.
// Follows the Unicode "maximal subpart" rules: overlongs, surrogates and
// code points above U+10FFFF are invalid.
size_t valid_sequence_length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t need;
  // These bounds apply to the second byte alone; later bytes take the full 80..BF. Narrowing them
  // rejects E0 80 80 (overlong, 80 is below A0), ED A0 80 (a surrogate, A0 is above 9F) and F4 90
  // 80 80 (above U+10FFFF).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // i + need is the index of the last byte, so a sequence cut off by the end of the text is
  // invalid: E2 82 alone has need 2 and size 2.
  if (i + need >= s.size()) return 0;
  unsigned char c1 = byte(i + 1);
  if (c1 < lo || c1 > hi) return 0;
  for (size_t k = 2; k <= need; ++k) {
    unsigned char ck = byte(i + k);
    if (ck < 0x80 || ck > 0xBF) return 0;
  }
  return need + 1;
}

// Number of bytes of the maximal invalid prefix to replace by one U+FFFD.
size_t invalid_run_length(std::string_view s, size_t i) {
  // A truncated but otherwise well-formed prefix counts as one unit.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) { need = 2; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 3; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
  else return 1;
  // The lead byte is counted unconditionally, so lossy_utf8 moves forward on each pass. E2 82 41
  // gives 2, leaving 41 to be read as "A"; ED A0 80 gives 1 at each of its bytes and so becomes
  // three replacement characters.
  size_t n = 1;
  for (size_t k = 1; k <= need && i + k < s.size(); ++k) {
    unsigned char ck = byte(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (ck < l || ck > h) break;
    ++n;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = valid_sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // A first guess: a one-byte bad run grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = valid_sequence_length(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_run_length(bytes, i);
    }
  }
  return out;
}

// Picks the shortest encoding, so U+20AC becomes E2 82 AC. The value is not checked: a surrogate
// or a number above U+10FFFF would produce invalid UTF-8.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

std::string os_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns the message pointer (possibly not buf).
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

// The views point into the caller's text and must not outlive it. A final line feed adds no empty
// line: "a\n\nb\n" gives "a", "", "b", and empty text gives no lines. A carriage return stays in
// its line in both modes.
std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    const size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(0, ends == LineEnds::kKept || feed == std::string_view::npos ? next : feed));
    text.remove_prefix(next);
  }
  return lines;
}

}  // namespace tf

namespace tf {

// Works byte by byte and passes other non-ASCII bytes through as they are, so invalid UTF-8 is
// neither detected nor repaired.
std::string debug_quoted(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    unsigned char c = static_cast<unsigned char>(ch);
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80) {
      unsigned char cp = static_cast<unsigned char>(s[++i]);
      out += "\\u{";
      out.push_back(kHex[cp >> 4]);
      out.push_back(kHex[cp & 0xF]);
      out += "}";
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out += "}";
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace tf

namespace tf {
namespace {

// Unicode White_Space, ASCII first (the common case when trimming).
constexpr char32_t kWhiteSpace[] = {
    U' ',   U'\t',  U'\n',  0x000B, 0x000C, U'\r',  0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// The UTF-8 encodings of kWhiteSpace, in the same order.
const std::vector<std::string>& white_space_encodings() {
  static const std::vector<std::string> encodings = [] {
    std::vector<std::string> out;
    for (char32_t c : kWhiteSpace) {
      std::string e;
      append_utf8(e, c);
      out.push_back(std::move(e));
    }
    return out;
  }();
  return encodings;
}

}  // namespace

bool is_white_space(char32_t c) {
  // Letters, digits and punctuation (U+0021..U+0084) are never white space:
  // they skip the search, which keeps the Rhai lexer's scan cheap.
  if (c > 0x20 && c < 0x85) return false;
  return std::find(std::begin(kWhiteSpace), std::end(kWhiteSpace), c) != std::end(kWhiteSpace);
}

// Besides the C0 and C1 controls and DEL, this covers the line and paragraph separators and the
// marks that change text direction, which can make a message read differently from its bytes. Line
// feed and tab count as controls too, so multi-line text is not display safe.
bool is_display_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Needs i inside the text and at the start of a valid character. The lead byte gives the length
// and the top bits, then each further byte adds six: E2 82 AC goes 2, 0x82, 0x20AC. The length is
// capped at the end of the text, so a cut-off character is not read past it.
size_t utf8_character_at(std::string_view text, size_t i, char32_t& c) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t length = std::min(text.size() - i, size_t{lead < 0x80 ? 1u : lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u});
  c = length == 1 ? lead : lead < 0xE0 ? lead & 0x1F : lead < 0xF0 ? lead & 0x0F : lead & 0x07;
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return length;
}

bool is_display_safe(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return false;
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    i += utf8_character_at(bytes, i, c);
    if (is_display_control(c)) return false;
  }
  return true;
}

std::string replace_display_controls(std::string_view bytes) {
  // Repaired first, because utf8_character_at trusts its input. Each control then becomes one
  // U+FFFD, so the number of characters in the repaired text is kept.
  const std::string text = lossy_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    const size_t length = utf8_character_at(text, i, c);
    if (is_display_control(c)) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

size_t code_point_count(std::string_view s) {
  size_t n = 0;
  for (char c : s) {
    // Continuation bytes (10xxxxxx) are skipped, so each character counts once, at its lead byte:
    // C3 A9 counts as 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Measures one character, not the whole run of spaces; trim_start repeats the call until the 0
// that means no space is left.
size_t leading_space_length(std::string_view s) {
  for (const std::string& space : white_space_encodings()) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

size_t trailing_space_length(std::string_view s) {
  // Suffix matching is safe in UTF-8: every encoding starts with a byte
  // that never occurs inside another character.
  for (const std::string& space : white_space_encodings()) {
    if (s.ends_with(space)) return space.size();
  }
  return 0;
}

std::string_view trim_start(std::string_view s) {
  while (size_t n = leading_space_length(s)) s.remove_prefix(n);
  return s;
}

std::string_view trim_end(std::string_view s) {
  while (size_t n = trailing_space_length(s)) s.remove_suffix(n);
  return s;
}

// Returns a view into the argument. Text made only of white space is already empty after
// trim_start, and trim_end leaves it so.
std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

double c_locale_strtod(const std::string& text) {
  // One "C" locale object for the whole program, made on first use.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace tf
