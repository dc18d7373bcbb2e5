// JSON text: the compact serialization used in messages, actual/expected
// fields and payloads, and a strict parser for what children print.
//
// The text form has no insignificant white space, object members in key
// order, integers in plain decimal, strings with JSON escapes (control
// characters escaped, non-ASCII UTF-8 kept), floats in the shortest form
// that reads back to the same double and always with a fraction or an
// exponent. All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "json/json_value.h"

namespace tf {

/// Compact JSON text of a value.
std::string to_json_text(const Json& value);

/// JSON text of one float: decimal notation with a fraction when
/// 1e-5 <= |x| < 1e16 ("2.0", "0.00001"), otherwise "d.ddde-x" ("1e-7",
/// "1.5e300"); non-finite values give "null".
std::string float_text(double x);

/// Plain decimal text of a float, no exponent, shortest round trip, no
/// fraction when whole ("1", "0.000001", "0.30000000000000004").
std::string decimal_text(double x);

/// A JSON string literal with escapes, quotes included.
std::string quoted_json_string(std::string_view s);

/// " at line L column C": where a reader stands once it has read `consumed`
/// (lines 1-based; the column counts the bytes read on the last line, 0
/// right after a line feed). The position part of parse_json's errors.
std::string reader_position(std::string_view consumed);

/// Strict JSON parser: one document, surrounded only by white space; NaN and
/// Infinity rejected. Non-negative integers parse as unsigned, negative ones
/// as signed, integers outside 64 bits as floats. Errors read
/// "<what> at line L column C".
Expected<Json> parse_json(std::string_view text);

}  // namespace tf
