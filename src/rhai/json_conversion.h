// Conversions between JSON values and Rhai values.
//
// `json_to_dynamic` gives a script its variables: null becomes (),
// integers within i64 stay integers, larger ones and all other numbers
// become floats, arrays and objects become arrays and maps.
// `dynamic_to_json` brings a script's value back: booleans, integers,
// finite floats and strings convert; everything else (unit, char, array,
// map, function pointer, NaN and the infinities…) becomes null. Neither
// fails.
#pragma once

#include <string>

#include "json/json_value.h"
#include "rhai/value.h"

namespace tf::rhai {

Value json_to_dynamic(const Json& json);
Json dynamic_to_json(const Value& value);

/// The JSON text of a value with arrays and maps kept (for `to_json`):
/// () is null, characters are strings.
std::string rhai_to_json_text(const Value& value);

}  // namespace tf::rhai
