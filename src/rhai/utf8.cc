/*
 * Converts between UTF-8 bytes and code points, and counts or locates characters without decoding
 * them. Decoding checks each sequence in full, while the counting and offset functions only look
 * for bytes that are not continuation bytes (10xxxxxx), which gives the same count as the decoder
 * on well-formed text.
 */
#include "rhai/utf8.h"

#include "base/text.h"
#include "rhai/value.h"

namespace tf::rhai {
namespace {

// Decodes one character at `i`, advancing it; malformed sequences yield
// U+FFFD and consume one byte.
char32_t decode_one(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || b0 >= 0xF8 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: with len 3 the mask is 0x0F, so 0xE2 leaves 0x02.
  char32_t c = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Smallest code point each length may carry, indexed by len. This rejects overlong forms: C0 80
  // would decode to 0, below 0x80.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::u32string utf8_decode(std::string_view bytes) {
  note_work(bytes.size() / 32);
  std::u32string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) out.push_back(decode_one(bytes, i));
  return out;
}

void utf8_append(std::string& out, char32_t c) { append_utf8(out, c); }

std::string utf8_encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) utf8_append(out, c);
  return out;
}

std::string char_to_string(char32_t c) {
  std::string out;
  utf8_append(out, c);
  return out;
}

size_t utf8_length(std::string_view bytes) {
  note_work(bytes.size() / 32);
  size_t n = 0;
  for (unsigned char b : bytes) n += (b & 0xC0) != 0x80;
  return n;
}

size_t utf8_offset(std::string_view bytes, size_t index) {
  size_t n = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      if (n == index) return i;
      ++n;
    }
  }
  return bytes.size();
}

}  // namespace tf::rhai
