// Text from submissions and specifications made safe for a terminal:
// student ids, file names and messages may hold escape sequences that
// would move the cursor or change colours, or bidirectional marks that
// reorder a line, so such characters never reach the terminal raw.
#pragma once

#include <string>
#include <string_view>

namespace tf {

/// Invalid UTF-8 replaced, control characters (C0, DEL, C1), bidirectional
/// marks and line separators (base/text.h) shown as "?",
/// cut to `max_chars` characters with "…" when longer (0: no limit).
std::string terminal_safe(std::string_view text, size_t max_chars = 0);

/// Number of characters (code points) of UTF-8 text, for column widths.
size_t display_width(std::string_view text);

}  // namespace tf
