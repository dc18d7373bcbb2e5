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

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tf

namespace tf {

/// A string in double quotes with the escapes of a debug listing: the
/// double quote, backslash, line feed, carriage return, tab and NUL escaped
/// with a backslash, other control characters (C0, DEL and C1) as
/// \u{hex}; everything else kept.
std::string debug_quoted(std::string_view s);

}  // namespace tf
