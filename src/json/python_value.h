// How values read on a student's feedback: as Python would print them.
// Reports keep returned and expected values as compact JSON text (true,
// null, "text", 1e-7); students wrote Python, so feedback shows True, None,
// 'text' and 1e-07 instead. Texts that are not JSON (an exception such as
// "ValueError: bad", a program's output) are shown as they are.
// Pure functions.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace tf {

/// The repr() Python gives the value the JSON stands for: None, True,
/// 'text' (quotes and escapes as repr chooses them), 4.0, 1e-07,
/// [1, 2], {'a': 1}.
std::string python_repr(const Json& value);

/// python_repr of the JSON document `text`, or `text` itself when it is not
/// one JSON document.
std::string python_display(std::string_view text);

/// Most characters (code points) of one argument in a shown call: enough to
/// recognise a value, short enough that a call fits on a line or two.
constexpr size_t kMaxShownArgumentChars = 200;
/// Most characters of a whole shown call, and of a shown standard input: a
/// generated list of thousands of numbers must not fill a page.
constexpr size_t kMaxShownInputChars = 1000;

/// `text` (invalid UTF-8 replaced) cut to its first `max_chars` characters
/// with "…" after them when something was cut.
std::string shorten_text(std::string_view text, size_t max_chars);

/// The call as Python would write it: "name(arg, ...)", each argument as
/// python_repr writes it and shortened to kMaxShownArgumentChars, the whole
/// shortened to kMaxShownInputChars. A string "$NAME" (at any depth) whose
/// NAME is one of `live_names` is written as the bare name NAME: it stands
/// for an object of the student's process (a setup step's result), not for
/// the string.
std::string python_call(std::string_view function, const std::vector<Json>& args,
                        const std::set<std::string>& live_names = {});

/// A case's failure message as a student reads it beside the expected and
/// actual values (`expected` and `actual` being the result's texts): empty
/// when it only repeats them ("expected 0, got null", shown as a value
/// table instead), the values it names written as Python writes them
/// ("expected None, got 'a'" when there is no expected value to show,
/// "expected array, got None"), any other message as it is.
std::string python_message(std::string_view message, const std::optional<std::string>& expected,
                           const std::optional<std::string>& actual);

/// An expected text as a student reads it: an expected exception
/// ("ValueError error") as "raises ValueError", a value as python_display.
std::string expected_display(std::string_view expected);

/// A float as Python's repr writes it: shortest round trip, ".0" on whole
/// numbers, an exponent of at least two digits outside 1e-4 <= |x| < 1e16,
/// and nan, inf, -inf.
std::string python_float_repr(double x);

}  // namespace tf
