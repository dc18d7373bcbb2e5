// The frame of every page the tool writes: a self-contained HTML5 document
// with its style sheet inline and no script, so a page opens from disk,
// offline, in any browser, and nothing a student wrote can run in it.
#pragma once

#include <string>

namespace tf {

/// A complete document; `title` is escaped here, `body` must already be
/// markup made of escaped parts.
std::string html_page(const std::string& title, const std::string& body);

/// A grade, points or rate as pages and tables show it: two decimals at
/// most, no trailing zeros ("87.5", "100", "0.33").
std::string short_number(double x);

}  // namespace tf
