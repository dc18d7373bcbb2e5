// Charts of the class page as inline SVG: a histogram of grades and
// horizontal bars of pass rates. Plain markup with fixed geometry, no
// script, so the page renders anywhere, offline included. Labels are
// escaped. Pure functions.
#pragma once

#include <string>
#include <vector>

namespace tf {

struct HistogramBin {
  std::string label;  // "80–85"
  size_t count = 0;
};

/// Vertical bars, one per bin, height proportional to the count, with the
/// label under each bar and the count above it. The <svg> has class
/// "histogram" and each bar is a <rect class="bar">.
std::string histogram_svg(const std::vector<HistogramBin>& bins, const std::string& title);

struct RateBar {
  std::string label;       // a specification's name
  double fraction = 0.0;   // 0 to 1
  std::string value_text;  // "75% (6/8)"
};

/// One horizontal bar per entry, full width meaning a fraction of 1. The
/// <svg> has class "rates".
std::string rate_bars_svg(const std::vector<RateBar>& bars, const std::string& title);

}  // namespace tf
