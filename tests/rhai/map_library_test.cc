// Object map functions: sorted keys, reads of missing keys, merging and
// callbacks over entries.

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Runs one-line scripts on object maps and compares each outcome, written as type, bar and value,
// or as ERR and a message. A missing key reads as `()` and raises no error.
TEST(RhaiMapLibrary, Functions) {
  // On a shared key mixin takes the argument's value and fill_with keeps the existing one. The map
  // callback receives the key, with the value bound to `this`.
  check_cases({
      {"#{b: 2, a: 1}.values()", "array|[1, 2]"},
      {"#{a: 1}.get(\"z\")", "()|"},
      {"let m = #{a: 1}; m.remove(\"z\")", "()|"},
      {"let m = #{a: 1}; m.mixin(#{a: 2, b: 3}); m", "map|#{\"a\": 2, \"b\": 3}"},
      {"let m = #{a: 1}; m.fill_with(#{a: 2, b: 3}); m", "map|#{\"a\": 1, \"b\": 3}"},
      {"#{a: 1, b: 2}.filter(|k, v| v > 1)", "map|#{\"b\": 2}"},
      {"#{a: 1, b: 2}.map(|k| this + 1)", "map|#{\"a\": 2, \"b\": 3}"},
      {"#{a: 1, b: ()}.to_json()", "string|{\"a\":1,\"b\":null}"},
      {"#{a: [1, 'c']}.to_json()", "string|{\"a\":[1,\"c\"]}"},
      {"let m = #{}; m.clear(); m.is_empty()", "bool|true"},
      {"let m = #{a: 1}; m.len", "()|"},
      {"for k in #{a: 1} { }", "ERR Syntax error: Expecting an iterable value, not an object map (line 1, position 10)"},
      {"parse_json(\"{\\\"a\\\": {\\\"b\\\": [true]}}\").a.b[0]", "bool|true"},
  });
}

}  // namespace
}  // namespace tf::rhai
