// Value generators: the small expressions a parametrized case gives for
// each parameter, such as int(1, 100), float(0, 1), bool(), str(3, 8),
// choice([1, "a", [2]]) or list(int(0, 9), 2, 5). generate_value evaluates
// one expression with a caller-owned ChaChaRng and returns one JSON value;
// list elements are themselves expressions and nest.
//
// Draw order is part of the contract, because case expansion relies on it
// to keep earlier cases stable: int, float, bool and choice take one value
// from the generator each (int may redraw to stay unbiased), str draws its
// length and then one draw per character, list draws its length and then
// evaluates its elements in order.
//
// Pure functions; the generator is the only state and belongs to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "generate/chacha_rng.h"
#include "generate/generator_error.h"
#include "json/json_value.h"

namespace tf {

/// Most list elements plus string characters one expression may produce,
/// counted over all nesting levels, and the largest length bound a str or
/// list may name. A misplaced digit in a bound (18446744073709551615 for
/// 18) must fail as an argument error instead of exhausting memory; ten
/// million keeps every sensible test input well inside it.
constexpr uint64_t kMaxGeneratedSize = 10'000'000;

/// Deepest nesting of list generators. Each level is one recursive
/// evaluation; the bound keeps a pathological expression from overflowing
/// the stack of the worker thread that expands cases.
constexpr int kMaxGeneratorNesting = 100;

/// Evaluates one generator expression (white space around it is ignored).
/// A float result that is not finite becomes null.
Expected<Json, GeneratorError> generate_value(std::string_view expr, ChaChaRng& rng);

/// The text between the parentheses of `name(...)`, when the trimmed
/// expression is exactly a call of `name`: the name, then "(" at once, and
/// ")" as the last character. "int (1, 2)" and "intx(1, 2)" are not int
/// calls. The result views into `expr`.
std::optional<std::string_view> strip_call(std::string_view expr, std::string_view name);

/// The arguments of list(ELEMENT, MIN, MAX).
struct ListArgs {
  std::string element;
  uint64_t min = 0;
  uint64_t max = 0;
};

/// Splits the text inside list(...) at its last two commas outside
/// parentheses and brackets: ELEMENT, MIN and MAX, each trimmed, the bounds
/// parsed as unsigned decimals. Braces and quotes are not tracked.
Expected<ListArgs, GeneratorError> parse_list_args(std::string_view inner);

}  // namespace tf
