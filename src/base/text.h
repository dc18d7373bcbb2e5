// Small text helpers shared by every subsystem: how paths and operating
// system errors read inside messages, lines, UTF-8 and white space.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

/// Bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

/// A path as shown in messages: its bytes as lossy UTF-8 text.
std::string path_text(const std::filesystem::path& p);

/// An operating-system error as shown in messages: the system's
/// description, then " (os error N)".
std::string os_error_text(int errnum);

/// Whether split_lines leaves each line's line feed on it.
enum class LineEnds { kDropped, kKept };

/// The lines of `text`, split after each line feed (the only line
/// separator: a carriage return stays part of its line). A final line feed
/// starts no further line, so the empty text has no lines. The views point
/// into `text`.
std::vector<std::string_view> split_lines(std::string_view text, LineEnds ends = LineEnds::kDropped);

/// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t c);

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// A decimal floating number read as C's strtod reads it in the "C" locale
/// (a dot as decimal point whatever locale the host program set): out of
/// range gives an infinity or zero, text that is not a number gives 0.
double c_locale_strtod(const std::string& text);

}  // namespace tf

namespace tf {

/// A string in double quotes with the escapes of a debug listing: the
/// double quote, backslash, line feed, carriage return, tab and NUL escaped
/// with a backslash, other control characters (C0, DEL and C1) as
/// \u{hex}; everything else kept.
std::string debug_quoted(std::string_view s);

}  // namespace tf

namespace tf {

/// Whether `c` is Unicode White_Space: ASCII tab, line feed, vertical tab,
/// form feed, carriage return and space, U+0085, U+00A0, U+1680,
/// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. The one
/// definition of white space for every subsystem (the JSON parser alone
/// keeps JSON's four characters).
bool is_white_space(char32_t c);

/// Whether `c` changes how the text around it shows instead of showing
/// itself: C0 and C1 controls, DEL, the line and paragraph separators
/// (U+2028, U+2029) and the bidirectional formatting marks (U+061C, U+200E,
/// U+200F, U+202A..U+202E, U+2066..U+2069). A line-based reader or a page
/// would let such a character in a student id or name forge a row or
/// reorder what is shown.
bool is_display_control(char32_t c);

/// Decodes the character of valid UTF-8 `text` that starts at byte `i`
/// into `c` and returns its length in bytes.
size_t utf8_character_at(std::string_view text, size_t i, char32_t& c);

/// True when the bytes are valid UTF-8 holding no display control.
bool is_display_safe(std::string_view bytes);

/// The bytes as UTF-8 text with invalid sequences and every display
/// control replaced by U+FFFD.
std::string replace_display_controls(std::string_view bytes);

/// Number of characters (code points) of UTF-8 text: its bytes that do not
/// continue a character.
size_t code_point_count(std::string_view s);

/// Byte length of the Unicode White_Space character that starts / ends `s`
/// (0 when there is none).
size_t leading_space_length(std::string_view s);
size_t trailing_space_length(std::string_view s);

/// `s` without Unicode white space at its start, end, or both.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

}  // namespace tf
