// Text forms of Rhai values.
//
// Display is what `to_string`, `print`, string concatenation and
// interpolation produce; debug is what `to_debug` and `debug` produce, and
// what every element inside an array or map uses. Floats follow Rust's two
// formats (Display switches to scientific notation outside 1e-13..1e13,
// debug outside 1e-4..1e16). Inside a script, characters in containers are
// shown bare (`[a, "b"]`); the host's own rendering of a value quotes them
// (`['a', "b"]`).
#pragma once

#include <string>

#include "rhai/value.h"

namespace tf::rhai {

std::string float_display(double x);
std::string float_debug(double x);
/// Rust's plain `{}` form of a float, used inside some error messages:
/// the shortest round-trip digits written out without an exponent
/// ("100000000000000000000", "0.0001", "-inf").
std::string float_plain(double x);

/// `to_string()` inside a script.
std::string display_text(const Value& v);
/// `to_debug()` inside a script.
std::string debug_text(const Value& v);
/// How the host prints a value (Rust's Display of a dynamic value).
std::string host_display(const Value& v);
/// How the host prints a value in debug form.
std::string host_debug(const Value& v);

}  // namespace tf::rhai
