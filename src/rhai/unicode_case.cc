#include "rhai/unicode_case.h"

#include <algorithm>
#include <span>

#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

/// A character and what it maps to (up to three characters, 0-padded).
struct CaseMapping {
  char32_t from;
  char32_t to[3];
};

/// What Final_Sigma needs to know of a run of characters: whether they
/// are skipped (Case_Ignorable) or otherwise cased.
enum CaseKind : uint8_t { kIgnorable = 1, kCased = 2 };
struct CaseRun {
  char32_t first;
  char32_t last;
  CaseKind kind;
};

#include "rhai/unicode_case_data.inc"

const CaseMapping* find_mapping(std::span<const CaseMapping> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const CaseMapping& m, char32_t x) { return m.from < x; });
  return it != table.end() && it->from == c ? &*it : nullptr;
}

int case_kind(char32_t c) {
  auto it = std::upper_bound(std::begin(kCaseRuns), std::end(kCaseRuns), c,
                             [](char32_t x, const CaseRun& r) { return x < r.first; });
  if (it == std::begin(kCaseRuns)) return 0;
  --it;
  return c <= it->last ? it->kind : 0;
}

// Final_Sigma: past the case-ignorable characters, a cased character must
// come before the sigma and none after it. `cased_next` walks from `i` by
// `step` (an index past either end stops it).
bool cased_next(const std::u32string& chars, size_t i, ptrdiff_t step) {
  for (; i < chars.size(); i += static_cast<size_t>(step)) {
    int kind = case_kind(chars[i]);
    if (kind != kIgnorable) return kind == kCased;
  }
  return false;
}
bool is_final_sigma(const std::u32string& chars, size_t at) {
  return cased_next(chars, at - 1, -1) && !cased_next(chars, at + 1, 1);
}

std::string map_text(std::string_view text, std::span<const CaseMapping> table, bool lower) {
  std::u32string chars = utf8_decode(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (lower && c == U'Σ') {
      utf8_append(out, is_final_sigma(chars, i) ? U'ς' : U'σ');
    } else if (const CaseMapping* m = find_mapping(table, c)) {
      for (char32_t x : m->to)
        if (x) utf8_append(out, x);
    } else {
      utf8_append(out, c);
    }
  }
  return out;
}

char32_t map_char(std::span<const CaseMapping> table, char32_t c) {
  const CaseMapping* m = find_mapping(table, c);
  return m && m->to[1] == 0 ? m->to[0] : c;
}

}  // namespace

std::string to_upper_text(std::string_view text) { return map_text(text, kUpper, false); }
std::string to_lower_text(std::string_view text) { return map_text(text, kLower, true); }
char32_t to_upper_char(char32_t c) { return map_char(kUpper, c); }
char32_t to_lower_char(char32_t c) { return map_char(kLower, c); }

}  // namespace tf::rhai
