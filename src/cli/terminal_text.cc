/*
 * Replaces characters that could disturb a terminal and limits text by code points, not bytes, so
 * multi-byte characters stay whole.
 */
#include "cli/terminal_text.h"

#include "base/text.h"

namespace tf {

size_t display_width(std::string_view text) { return code_point_count(text); }

std::string terminal_safe(std::string_view raw, size_t max_chars) {
  const std::string text = lossy_utf8(raw);
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    // Tested only while input remains: with a limit of 3, "abc" stays whole and "abcd" becomes
    // "ab…", still three characters.
    if (max_chars != 0 && chars == max_chars) {
      // Make room for the ellipsis by dropping the last character.
      size_t cut = out.size();
      while (cut > 0 && (static_cast<unsigned char>(out[cut - 1]) & 0xC0) == 0x80) --cut;
      out.erase(cut > 0 ? cut - 1 : 0);
      return out + "\u2026";
    }
    char32_t c;
    const size_t length = utf8_character_at(text, i, c);
    if (is_display_control(c)) {
      out += '?';
    } else {
      out.append(text, i, length);
    }
    i += length;
    ++chars;
  }
  return out;
}

}  // namespace tf
