// LineDiff: a line-by-line comparison of the output a program should print
// with what it printed, for feedback pages. Lines keep their line ends, so
// a missing final newline or a carriage return shows up as a difference;
// `visible_line` then draws spaces, tabs and line ends so that a student
// can see which invisible character differs.
//
// Lines are compared as the case's OutputComparison sees them (exact by
// default): a line that differs only in what the comparison ignores shows
// as the same line (as printed), and lines it ignores altogether (empty
// ones when only words count, empty ones at the end when trailing white
// space does not count) are left out.
//
// The comparison is a longest-common-subsequence diff. Student output is
// hostile and may be huge: above kMaxDiffCells the quadratic table is not
// built and lines are paired by position instead. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "spec/output_comparison.h"

namespace tf {

/// Largest expected × actual line-count product diffed by common
/// subsequence: four million cells are a few megabytes and a few
/// milliseconds; larger outputs are compared line by line in order.
constexpr size_t kMaxDiffCells = 4'000'000;

struct DiffLine {
  enum class Kind { kSame, kMissing, kExtra };  // kMissing: expected only; kExtra: printed only
  Kind kind;
  /// The line with its line end ("\n" or "\r\n"), if it had one.
  std::string text;
};

/// Splits both texts into lines and returns the edit script that turns the
/// expected lines into the actual ones, in order, lines compared under
/// `comparison`.
std::vector<DiffLine> line_diff(std::string_view expected, std::string_view actual,
                                OutputComparison comparison = {});

/// A line with its white space drawn: space as "·", tab as "→", carriage
/// return as "␍", line feed as "↵", other control characters as their
/// control pictures; a line without a line end is left open.
std::string visible_line(std::string_view line);

}  // namespace tf
