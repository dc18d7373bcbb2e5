// The JSON value used for arguments, expected and returned values, payloads
// and reports. Objects keep members in ascending byte order of their keys
// (nlohmann's default std::map), so every serialization lists keys sorted.
// Integers (signed and unsigned 64-bit) and floats are distinct kinds.
//
// nlohmann::json::operator== treats 2 and 2.0 as equal; judge values with
// json_equal instead.
#pragma once

#include <nlohmann/json.hpp>

namespace tf {

using Json = nlohmann::json;

/// Kind-strict equality: integers equal integers of the same value whether
/// stored signed or unsigned, floats equal floats by ==, an integer never
/// equals a float; arrays element-wise, objects member-wise.
bool json_equal(const Json& a, const Json& b);

/// A float as a JSON value: non-finite values become null.
Json json_float(double x);

}  // namespace tf
