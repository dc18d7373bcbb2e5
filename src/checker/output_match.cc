#include "checker/output_match.h"

#include <vector>

#include "base/text.h"

namespace tf {
namespace {

/// The simple lower-case letter of `c` in the alphabets comparable_output
/// folds; `c` itself otherwise.
char32_t lower_letter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;   // Latin-1 À..Þ but ×
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Greek Α..Ω
  if (c == 0x386) return 0x3AC;                                 // Greek with tonos: Ά
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;                // Έ Ή Ί
  if (c == 0x38C) return 0x3CC;                                 // Ό
  if (c == 0x38E || c == 0x38F) return c + 0x3F;                // Ύ Ώ
  if (c == 0x3C2) return 0x3C3;                                 // final sigma reads as σ
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic А..Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Cyrillic Ѐ..Џ
  return c;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = utf8_character_at(text, i, c);
    append_utf8(out, lower_letter(c));
    i += length;
  }
  return out;
}

/// The words of `text`, joined by single spaces.
std::string words(std::string_view text) {
  std::string out;
  while (true) {
    text = trim_start(text);
    if (text.empty()) return out;
    size_t end = 0;
    while (end < text.size() && leading_space_length(text.substr(end)) == 0) {
      char32_t c = 0;
      end += utf8_character_at(text, end, c);
    }
    if (!out.empty()) out += ' ';
    out += text.substr(0, end);
    text.remove_prefix(end);
  }
}

/// The lines without trailing white space, empty lines at the end dropped,
/// joined by line feeds.
std::string without_trailing_space(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    lines.push_back(trim_end(text.substr(start, end - start)));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

std::string comparable_output(std::string_view raw, OutputComparison comparison) {
  if (comparison.exact()) return std::string(raw);
  std::string text = lossy_utf8(raw);
  if (comparison.ignore_case) text = fold_case(text);
  switch (comparison.space) {
    case SpaceRule::kExact: return text;
    case SpaceRule::kTrailing: return without_trailing_space(text);
    case SpaceRule::kAll: return words(text);
  }
  return text;
}

bool outputs_match(std::string_view expected, std::string_view actual, OutputComparison comparison) {
  if (comparison.exact()) return expected == actual;
  return comparable_output(expected, comparison) == comparable_output(actual, comparison);
}

std::string comparable_line(std::string_view line, OutputComparison comparison) {
  if (comparison.exact()) return std::string(line);
  std::string text = lossy_utf8(line);
  if (comparison.ignore_case) text = fold_case(text);
  switch (comparison.space) {
    case SpaceRule::kExact: return text;
    case SpaceRule::kTrailing: return std::string(trim_end(text));
    case SpaceRule::kAll: return words(text);
  }
  return text;
}

}  // namespace tf
