// Unicode case mapping the way Rhai does it, which is Rust's: strings use
// the full mappings, so a character may become several ("ß" upper-cases to
// "SS", "İ" lower-cases to "i̇") and a capital sigma that ends a word
// lower-cases to "ς"; a single character keeps itself when its mapping has
// more than one character ('ß'.to_upper() is 'ß'). No language-specific
// rules apply. The tables come from tools/gen_unicode_case.py.
#pragma once

#include <string>
#include <string_view>

namespace tf::rhai {

std::string to_upper_text(std::string_view text);
std::string to_lower_text(std::string_view text);
char32_t to_upper_char(char32_t c);
char32_t to_lower_char(char32_t c);

}  // namespace tf::rhai
