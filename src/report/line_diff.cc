#include "report/line_diff.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "checker/output_match.h"

namespace tf {
namespace {

/// The lines of one side with what the comparison sees of each. Lines the
/// comparison ignores are left out: every empty one when only words count,
/// those at the end when trailing white space does not count.
struct ComparedLines {
  std::vector<std::string_view> lines;
  std::vector<std::string> keys;
};

ComparedLines compared_lines(std::string_view text, OutputComparison comparison) {
  ComparedLines side;
  for (std::string_view line : split_lines(text, LineEnds::kKept)) {
    std::string key = comparable_line(line, comparison);
    if (key.empty() && comparison.space == SpaceRule::kAll) continue;
    side.lines.push_back(line);
    side.keys.push_back(std::move(key));
  }
  if (comparison.space == SpaceRule::kTrailing) {
    while (!side.keys.empty() && side.keys.back().empty()) {
      side.keys.pop_back();
      side.lines.pop_back();
    }
  }
  return side;
}

// Lines paired by position: for outputs too large to diff.
std::vector<DiffLine> positional_diff(const ComparedLines& expected, const ComparedLines& actual) {
  const std::vector<std::string_view>& a = expected.lines;
  const std::vector<std::string_view>& b = actual.lines;
  std::vector<DiffLine> out;
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i < a.size() && i < b.size() && expected.keys[i] == actual.keys[i]) {
      out.push_back({DiffLine::Kind::kSame, std::string(b[i])});
      continue;
    }
    if (i < a.size()) out.push_back({DiffLine::Kind::kMissing, std::string(a[i])});
    if (i < b.size()) out.push_back({DiffLine::Kind::kExtra, std::string(b[i])});
  }
  return out;
}

}  // namespace

std::vector<DiffLine> line_diff(std::string_view expected, std::string_view actual, OutputComparison comparison) {
  const ComparedLines expected_lines = compared_lines(expected, comparison);
  const ComparedLines actual_lines = compared_lines(actual, comparison);
  const std::vector<std::string>& a = expected_lines.keys;
  const std::vector<std::string>& b = actual_lines.keys;
  const size_t n = a.size();
  const size_t m = b.size();
  if (n != 0 && m > kMaxDiffCells / n) return positional_diff(expected_lines, actual_lines);
  // lcs[i][j]: length of the longest common subsequence of a[i..] and b[j..].
  std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<DiffLine> out;
  size_t i = 0;
  size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      out.push_back({DiffLine::Kind::kSame, std::string(actual_lines.lines[j])});
      ++i;
      ++j;
    } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
      // On a tie the expected line comes first: what is missing, then
      // what was printed instead.
      out.push_back({DiffLine::Kind::kMissing, std::string(expected_lines.lines[i])});
      ++i;
    } else {
      out.push_back({DiffLine::Kind::kExtra, std::string(actual_lines.lines[j])});
      ++j;
    }
  }
  return out;
}

std::string visible_line(std::string_view raw) {
  const std::string line = lossy_utf8(raw);
  std::string out;
  for (char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case ' ': out += "\u00b7"; break;
      case '\t': out += "\u2192"; break;
      case '\r': out += "\u240d"; break;
      case '\n': out += "\u21b5"; break;
      default:
        if (c < 0x20) append_utf8(out, 0x2400 + c);  // the control pictures block
        else if (c == 0x7f) out += "\u2421";
        else out += ch;
    }
  }
  return out;
}

}  // namespace tf
