#include "report/html_text.h"

#include "base/text.h"

namespace tf {

std::string html_escape(std::string_view raw) {
  const std::string text = lossy_utf8(raw);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // C1 controls and the marks that reorder or break the text around
      // them (bidirectional marks, line separators) never reach the page.
      char32_t cp;
      const size_t length = utf8_character_at(text, i, cp);
      if (is_display_control(cp)) append_utf8(out, 0xFFFD);
      else out.append(text, i, length);
      i += length - 1;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n': out += ch; break;
      default:
        if (c < 0x20) append_utf8(out, 0x2400 + c);
        else if (c == 0x7f) out += "\u2421";
        else out += ch;
    }
  }
  return out;
}

std::string clip_text(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t cut = max_bytes;
  // Back up to the start of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + " \u2026 (" + std::to_string(text.size() - cut) + " more bytes)";
}

}  // namespace tf
