// How values read on a student's feedback: as Python would print them.
// Reports keep returned and expected values as compact JSON text (true,
// null, "text", 1e-7); students wrote Python, so feedback shows True, None,
// 'text' and 1e-07 instead. Texts that are not JSON (an exception such as
// "ValueError: bad", a program's output) are shown as they are.
// Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "json/json_value.h"

namespace tf {

/// The repr() Python gives the value the JSON stands for: None, True,
/// 'text' (quotes and escapes as repr chooses them), 4.0, 1e-07,
/// [1, 2], {'a': 1}.
std::string python_repr(const Json& value);

/// python_repr of the JSON document `text`, or `text` itself when it is not
/// one JSON document.
std::string python_display(std::string_view text);

/// A float as Python's repr writes it: shortest round trip, ".0" on whole
/// numbers, an exponent of at least two digits outside 1e-4 <= |x| < 1e16,
/// and nan, inf, -inf.
std::string python_float_repr(double x);

}  // namespace tf
