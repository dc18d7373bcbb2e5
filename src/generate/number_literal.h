// Number literals inside generator expressions (the bounds of int, float,
// str and list). Parsing is strict and locale-independent: the whole text
// must be the literal, with no surrounding white space.
//
//   integer:  [+-]? DIGIT+            (unsigned: [+]? DIGIT+)
//   float:    [+-]? (DIGIT+ ("." DIGIT*)? | "." DIGIT+) ([eE] [+-]? DIGIT+)?
//           | [+-]? ("inf" | "infinity" | "nan")     (any letter case)
//
// Digits are scanned left to right; the first offending character decides
// the error, so "99999999999999999999x" is too large, not an invalid digit.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/expected.h"
#include "generate/generator_error.h"

namespace tf {

/// A signed 64-bit decimal integer.
Expected<int64_t, GeneratorError> parse_int64(std::string_view text);

/// An unsigned 64-bit decimal integer; a minus sign is an invalid digit.
Expected<uint64_t, GeneratorError> parse_uint64(std::string_view text);

/// A decimal floating literal, correctly rounded; literals beyond the range
/// of a double give an infinity or a zero of the literal's sign.
Expected<double, GeneratorError> parse_float64(std::string_view text);

}  // namespace tf
