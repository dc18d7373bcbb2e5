/*
 * Joins strings into a complete HTML document around one constant style sheet, and shortens
 * numbers to text; the two functions share no state.
 */
#include "report/html_page.h"

#include <cstdio>

#include "report/html_text.h"

namespace tf {
namespace {

// The body's markup meets these rules by class name, so a renamed class loses its look. "missing"
// is styled twice, as a grey badge and as a pink diff line, kept apart by the selectors.
constexpr const char* kStyle = R"css(
body { font-family: system-ui, sans-serif; margin: 2rem auto; max-width: 980px; padding: 0 1rem; color: #222; }
h1 { font-size: 1.6rem; } h2 { font-size: 1.25rem; margin-top: 2rem; } h3 { font-size: 1.05rem; }
table { border-collapse: collapse; margin: 1rem 0; }
th, td { border-bottom: 1px solid #ddd; padding: .3rem .6rem; text-align: left; vertical-align: top; }
th { background: #f4f4f4; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
pre { background: #f7f7f7; border: 1px solid #e2e2e2; padding: .5rem; overflow-x: auto; white-space: pre-wrap; word-break: break-all; }
.badge { display: inline-block; border-radius: 3px; padding: 0 .4rem; font-size: .85rem; color: #fff; }
.badge.failed { background: #c0392b; } .badge.error { background: #8e44ad; }
.badge.timeout { background: #d35400; } .badge.missing { background: #7f8c8d; } .badge.passed { background: #27ae60; }
.case { border: 1px solid #ddd; border-radius: 4px; padding: .2rem 1rem .6rem; margin: 1rem 0; }
.diff .missing { background: #fde2e1; } .diff .extra { background: #e2f5e4; }
table.values { margin: .5rem 0; width: 100%; } table.values th { width: 7rem; background: none; }
table.values pre { margin: 0; }
.diff span { display: block; } .note { color: #555; }
svg .bar { fill: #3b78c3; } svg .track { fill: #eee; } svg text { font-size: 12px; fill: #333; } svg .axis { fill: #666; }
)css";

}  // namespace

std::string html_page(const std::string& title, const std::string& body) {
  // Only the title is escaped; escaping the body would show its tags as text.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         html_escape(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

std::string short_number(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  std::string s = buf;
  // The point ends the stripping, so zeros of the whole part survive: "100.00" becomes "100." and
  // then "100", while "87.50" stops at "87.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Must follow the stripping: -0.001 prints as "-0.00" and only then shrinks to "-0".
  if (s == "-0") s = "0";
  return s;
}

}  // namespace tf
