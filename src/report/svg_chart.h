// Charts of the class page as inline SVG: a histogram of grades and
// horizontal bars of pass rates. Plain markup with fixed geometry, no
// script, so the page renders anywhere, offline included. Labels are
// escaped. Pure functions.
#pragma once

#include <string>
#include <string_view>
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

/// Width of `text` in the charts' 12px font, in SVG user units: an upper
/// bound per character (wider for capitals and other scripts), so the room
/// made for a text is never less than it takes.
double chart_text_width(std::string_view text);

struct RateBar {
  std::string label;       // a specification's name
  double fraction = 0.0;   // 0 to 1
  std::string value_text;  // "75% (6/8)"
};

/// One horizontal bar per entry, full width meaning a fraction of 1, the
/// label left of it and the value text right of it. The label column and
/// the value column are as wide as their longest text (labels cut at 40
/// bytes), so "71.23% (21369/30000)" shows whole whatever the counts. The
/// <svg> has class "rates".
std::string rate_bars_svg(const std::vector<RateBar>& bars, const std::string& title);

}  // namespace tf
