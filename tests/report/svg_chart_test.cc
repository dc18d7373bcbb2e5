#include "report/svg_chart.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "report/class_page.h"

namespace tf {
namespace {

// What a glyph of the page's 12px sans-serif font takes at most, as
// Chromium lays them out: digits 7.6, capitals, m and % under 12, emoji
// 12.5. The room a chart leaves for a text must hold its characters at
// these widths.
double widest_glyph(unsigned char first_byte) {
  if (first_byte >= 0x80) return 12.5;
  return (first_byte >= 'A' && first_byte <= 'Z') || first_byte == '%' || first_byte == 'm' ? 11.7 : 7.7;
}

struct SvgText {
  double x;
  std::string anchor;
  std::string text;
};

double view_width(const std::string& svg) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex(R"(viewBox="0 0 ([0-9.]+) )")));
  return std::stod(m[1]);
}

std::vector<SvgText> texts(const std::string& svg) {
  std::vector<SvgText> out;
  const std::regex text(R"re(<text x="([0-9.]+)" y="[0-9.]+"( text-anchor="(\w+)")?>([^<]*)</text>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), (*it)[3], (*it)[4]});
  }
  return out;
}

TEST(RateBars, EveryLabelFitsInsideTheChartWhateverTheCounts) {
  const std::vector<RateBar> bars = {
      {"a", 0.7123, "71.23% (21369/30000)"},
      {"01 — every case of the long specification name", 1.0, "100% (30000000/30000000)"},
      {"x", 0.0, "0% (0/1)"},
      {"MMMMMMMMMMMMMMMMMMMM", 0.5, "50% (1/2)"},
      {"\U0001F600 \u6f22\u5b57 \u2014 done", 0.5, "50% (1/2)"},
  };
  const std::string svg = rate_bars_svg(bars, "rates");
  const double width = view_width(svg);
  const auto shown = texts(svg);
  ASSERT_EQ(shown.size(), 10u) << svg;
  for (const SvgText& t : shown) {
    SCOPED_TRACE(t.text);
    double extent = 0;
    for (unsigned char c : t.text) extent += (c & 0xC0) != 0x80 ? widest_glyph(c) : 0.0;
    if (t.anchor == "end") {
      EXPECT_GE(t.x - extent, 0.0);  // right-aligned labels do not start left of the chart
    } else {
      EXPECT_LE(t.x + extent, width);  // values do not run past its right edge
    }
  }
  EXPECT_EQ(shown[1].text, "71.23% (21369/30000)");
  // A long name is cut (and says so) rather than pushing the bars away.
  EXPECT_EQ(shown[2].text.rfind("01 — every case of the long spec", 0), 0u) << shown[2].text;
}

TEST(GradeHistogram, SpansTheGradesThatOccur) {
  auto labels = [](std::vector<double> grades, GradingCurve curve) {
    std::vector<StudentRow> rows;
    for (double g : grades) rows.push_back(StudentRow{nullptr, g});
    std::vector<std::string> out;
    std::string counts;
    for (const HistogramBin& bin : grade_histogram(rows, curve)) {
      out.push_back(bin.label);
      counts += std::to_string(bin.count);
    }
    return std::pair{out.front() + " .. " + out.back(), counts};
  };
  // Points run from 0: an empty file's 0 and a full 100 both show.
  EXPECT_EQ(labels({0, 37.5, 90, 100}, GradingCurve::kPoints),
            (std::pair<std::string, std::string>{"0\u20135 .. 95\u2013100", "10000001000000000011"}));
  // A class all above 80 under points shows where its grades are.
  EXPECT_EQ(labels({85, 100}, GradingCurve::kPoints).first, "80\u201385 .. 95\u2013100");
  // The 60-based curves keep their usual range, widened below when needed.
  EXPECT_EQ(labels({85, 100}, GradingCurve::kLinear).first, "60\u201365 .. 95\u2013100");
  EXPECT_EQ(labels({0, 100}, GradingCurve::kLinear).first, "0\u20135 .. 95\u2013100");
}

}  // namespace
}  // namespace tf
