#include "report/svg_chart.h"

#include <algorithm>
#include <cstdio>

#include "report/html_text.h"

namespace tf {
namespace {

// Geometry of the histogram, in SVG user units.
constexpr double kBarWidth = 44;
constexpr double kBarGap = 8;
constexpr double kPlotHeight = 160;
constexpr double kTopMargin = 24;     // room for the counts above the bars
constexpr double kBottomMargin = 28;  // room for the bin labels

// Geometry of the rate bars.
constexpr double kTrackWidth = 360;
constexpr double kRowHeight = 26;
// Space between a text and the bar beside it.
constexpr double kTextGap = 8;
// Labels are cut to this many bytes: a specification's name, not a story.
constexpr size_t kLabelBytes = 40;
// Upper bounds of a character's width in a 12px sans-serif font: digits and
// most lower-case letters take about 7, capitals, m, w, % and @ up to 12,
// other scripts, dashes and emoji up to 12.5.
constexpr double kNarrowCharWidth = 9.0;
constexpr double kWideCharWidth = 12.0;
constexpr double kOtherCharWidth = 13.0;

double char_width(unsigned char first_byte) {
  if (first_byte >= 0x80) return kOtherCharWidth;
  if ((first_byte >= 'A' && first_byte <= 'Z') || first_byte == 'm' || first_byte == 'w' || first_byte == '%' ||
      first_byte == '@') {
    return kWideCharWidth;
  }
  return kNarrowCharWidth;
}

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", x);
  return buf;
}

}  // namespace

double chart_text_width(std::string_view text) {
  double width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) width += char_width(c);  // continuation bytes add nothing
  }
  return width;
}

std::string histogram_svg(const std::vector<HistogramBin>& bins, const std::string& title) {
  size_t highest = 1;
  for (const HistogramBin& bin : bins) highest = std::max(highest, bin.count);
  const double width = std::max<double>(1, bins.size()) * (kBarWidth + kBarGap) + kBarGap;
  const double height = kTopMargin + kPlotHeight + kBottomMargin;
  std::string svg = "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
                    number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " +
                    number(height) + "\">\n<title>" + html_escape(title) + "</title>\n";
  const double baseline = kTopMargin + kPlotHeight;
  svg += "<line x1=\"0\" y1=\"" + number(baseline) + "\" x2=\"" + number(width) + "\" y2=\"" + number(baseline) +
         "\" stroke=\"#888\"/>\n";
  for (size_t i = 0; i < bins.size(); ++i) {
    const double x = kBarGap + i * (kBarWidth + kBarGap);
    const double h = kPlotHeight * static_cast<double>(bins[i].count) / static_cast<double>(highest);
    const double center = x + kBarWidth / 2;
    svg += "<rect class=\"bar\" x=\"" + number(x) + "\" y=\"" + number(baseline - h) + "\" width=\"" +
           number(kBarWidth) + "\" height=\"" + number(h) + "\"><title>" + html_escape(bins[i].label) + ": " +
           std::to_string(bins[i].count) + "</title></rect>\n";
    if (bins[i].count > 0) {
      svg += "<text x=\"" + number(center) + "\" y=\"" + number(baseline - h - 6) + "\" text-anchor=\"middle\">" +
             std::to_string(bins[i].count) + "</text>\n";
    }
    svg += "<text x=\"" + number(center) + "\" y=\"" + number(baseline + 18) +
           "\" text-anchor=\"middle\" class=\"axis\">" + html_escape(bins[i].label) + "</text>\n";
  }
  return svg + "</svg>\n";
}

std::string rate_bars_svg(const std::vector<RateBar>& bars, const std::string& title) {
  std::vector<std::string> labels;
  double label_width = 0;
  double value_width = 0;
  for (const RateBar& bar : bars) {
    labels.push_back(clip_text(bar.label, kLabelBytes));
    label_width = std::max(label_width, chart_text_width(labels.back()));
    value_width = std::max(value_width, chart_text_width(bar.value_text));
  }
  const double track_x = label_width + 2 * kTextGap;
  const double width = track_x + kTrackWidth + 2 * kTextGap + value_width;
  const double height = std::max<double>(1, bars.size()) * kRowHeight + 8;
  // Scaled down, never cut, where the page is narrower than the chart.
  std::string svg = "<svg class=\"rates\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" "
                    "style=\"max-width:100%;height:auto\" width=\"" + number(width) + "\" height=\"" +
                    number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n<title>" +
                    html_escape(title) + "</title>\n";
  for (size_t i = 0; i < bars.size(); ++i) {
    const double y = 4 + i * kRowHeight;
    const double fraction = std::clamp(bars[i].fraction, 0.0, 1.0);
    svg += "<text x=\"" + number(track_x - kTextGap) + "\" y=\"" + number(y + 16) + "\" text-anchor=\"end\">" +
           html_escape(labels[i]) + "</text>\n";
    svg += "<rect class=\"track\" x=\"" + number(track_x) + "\" y=\"" + number(y + 3) + "\" width=\"" +
           number(kTrackWidth) + "\" height=\"18\"/>\n";
    svg += "<rect class=\"bar\" x=\"" + number(track_x) + "\" y=\"" + number(y + 3) + "\" width=\"" +
           number(kTrackWidth * fraction) + "\" height=\"18\"/>\n";
    svg += "<text x=\"" + number(track_x + kTrackWidth + kTextGap) + "\" y=\"" + number(y + 16) + "\">" +
           html_escape(bars[i].value_text) + "</text>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace tf
