// Small text helpers shared by every subsystem: how paths and operating
// system errors read inside messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tf {

/// Bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

/// A path as shown in messages: its bytes as lossy UTF-8 text.
std::string path_text(const std::filesystem::path& p);

/// An operating-system error as shown in messages: the system's
/// description, then " (os error N)".
std::string os_error_text(int errnum);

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
