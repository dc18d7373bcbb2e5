// Text made safe for HTML and SVG. Everything on a report page that did
// not come from this program (student ids, names, output, messages,
// specification texts) goes through html_escape: student output is hostile
// and must never become markup. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace tf {

/// The text as HTML character data or a quoted attribute value: invalid
/// UTF-8 replaced by U+FFFD, & < > " ' as character references, control
/// characters other than tab and line feed drawn as their control pictures
/// (HTML forbids them raw), C1 controls, bidirectional marks and the line
/// and paragraph separators as U+FFFD (they would reorder what is shown).
std::string html_escape(std::string_view text);

/// A text cut to at most `max_bytes` bytes at a character boundary, with
/// " … (N more bytes)" when something was cut: pages stay small however
/// much a student's program printed.
std::string clip_text(std::string_view text, size_t max_bytes);

}  // namespace tf
