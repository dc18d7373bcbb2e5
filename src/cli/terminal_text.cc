#include "cli/terminal_text.h"

#include "base/text.h"

namespace tf {

size_t display_width(std::string_view text) { return code_point_count(text); }

std::string terminal_safe(std::string_view raw, size_t max_chars) {
  const std::string text = lossy_utf8(raw);
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (max_chars != 0 && chars == max_chars) {
        // Make room for the ellipsis by dropping the last character.
        size_t cut = out.size();
        while (cut > 0 && (static_cast<unsigned char>(out[cut - 1]) & 0xC0) == 0x80) --cut;
        out.erase(cut > 0 ? cut - 1 : 0);
        return out + "\u2026";
      }
      ++chars;
    }
    if (c < 0x20 || c == 0x7f) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      out += '?';  // a C1 control, U+0080 to U+009F
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tf
