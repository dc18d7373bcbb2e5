// UTF-8 helpers for Rhai strings, which count and index characters
// (Unicode scalar values), not bytes. Invalid input decodes as U+FFFD.
// Walking a whole string counts as work toward the operation limit.
#pragma once

#include <string>
#include <string_view>

namespace tf::rhai {

std::u32string utf8_decode(std::string_view bytes);
void utf8_append(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view chars);
std::string char_to_string(char32_t c);
/// Number of characters.
size_t utf8_length(std::string_view bytes);
/// Byte offset of character `index` (the byte length when past the end).
size_t utf8_offset(std::string_view bytes, size_t index);

}  // namespace tf::rhai
