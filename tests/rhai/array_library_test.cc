// Array functions: callbacks and their conventions, in-place changes,
// sorting, slices.

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Expected results read `type|text`. A callback without parameters finds the element in `this`,
// and for_each passes the index as its one parameter: 1 * 10 + 0 = 10 and 2 * 10 + 1 = 21. reduce
// passes the index third: 0 + 1 * 0 + 2 * 1 + 3 * 2 = 8. find_map skips results that are (), and
// zip stops at the shorter array.
TEST(RhaiArrayLibrary, CallbackConventions) {
  check_cases({
      {"[1, 2, 3].map(|| this * 2)", "array|[2, 4, 6]"},
      {"[1, 2, 3].filter(|x, i| i != 1)", "array|[1, 3]"},
      {"[1, 2, 3].reduce(|acc, x, i| acc + x * i, 0)", "i64|8"},
      {"[1, 2, 3].reduce_rev(|acc, x| acc + x, \"\")", "string|321"},
      {"[].reduce(|acc, x| acc + x)", "()|"},
      {"[1, 2, 3].find(|x| x > 1)", "i64|2"},
      {"[1, 2, 3].find(|x| x > 5)", "()|"},
      {"[1, 2, 3].find_map(|x| if x > 1 { x * 10 })", "i64|20"},
      {"[1, 2].some(|x| x > 1) && ![1, 2].all(|x| x > 1)", "bool|true"},
      {"[1, 2, 3].zip([4, 5], |a, b| a * b)", "array|[4, 10]"},
      {"[1, 2, 3].index_of(|x| x == 3, 1)", "i64|2"},
      {"[\"x\", \"y\"].index_of(\"y\")", "i64|1"},
      {"[1, 2].map(|x| \"s\")", "array|[\"s\", \"s\"]"},
      {"let a = [1, 2]; a.for_each(|i| this = this * 10 + i); a", "array|[10, 21]"},
  });
}

// The error lists the element and the index as argument types. Just the start and the end are
// compared, because the closure's generated name lies between them.
TEST(RhaiArrayLibrary, CallbackOfTheWrongArityIsReportedAtTheMethod) {
  std::string r = run("[1, 2].map(|x, y, z| x)");
  EXPECT_TRUE(r.starts_with("ERR Function not found: anon$")) << r;
  EXPECT_TRUE(r.ends_with(" (i64, i64)\nin call to function 'map' (line 1, position 8)")) << r;
}

// Positions outside the array are tolerated: insert clamps to the nearest end, set(7, 9) changes
// nothing, and taking from an empty array gives (). Negative positions count from the end, so
// extract(-2, 1) on [1, 2, 3] gives [2]. drain returns what it removes, while retain keeps the
// range and returns the rest. dedup drops neighbouring repeats, so the last 1 of [1, 1, 2, 1]
// stays.
TEST(RhaiArrayLibrary, InPlaceFunctions) {
  check_cases({
      {"let a = [1, 2, 3]; [a.pop(), a.shift(), a]", "array|[3, 1, [2]]"},
      {"let a = []; [a.pop(), a.shift(), a.remove(0)]", "array|[(), (), ()]"},
      {"let a = [1, 2]; a.insert(99, 3); a.insert(-99, 0); a", "array|[0, 1, 2, 3]"},
      {"let a = [1, 2, 3, 4]; a.truncate(2); a", "array|[1, 2]"},
      {"let a = [1]; a.pad(3, 0); a", "array|[1, 0, 0]"},
      {"let a = [1, 2, 3]; a.extract(1)", "array|[2, 3]"},
      {"let a = [1, 2, 3]; a.extract(-2, 1)", "array|[2]"},
      {"let a = [1, 2, 3]; a.extract(0..2)", "array|[1, 2]"},
      {"let a = [1, 2, 3, 4]; let r = a.split(-1); [a, r]", "array|[[1, 2, 3], [4]]"},
      {"let a = [1, 1, 2, 1]; a.dedup(); a", "array|[1, 2, 1]"},
      {"let a = [3, 1, 2]; a.sort(|x, y| x > y); a", "array|[3, 2, 1]"},
      {"let a = [\"b\", \"a\"]; a.sort(); a", "array|[\"a\", \"b\"]"},
      {"let a = [[1], [0]]; a.sort()", "ERR Function not found: elements of different types cannot be sorted (line 1, position 23)"},
      {"let a = [3, 1, 2]; a.sort_desc(); a", "array|[3, 2, 1]"},
      {"[3, 1, 2].order()", "array|[1, 2, 3]"},
      {"let a = [1, 2, 3, 4]; let d = a.drain(1, 2); [a, d]", "array|[[1, 4], [2, 3]]"},
      {"let a = [1, 2, 3, 4]; let r = a.retain(1..3); [a, r]", "array|[[2, 3], [1, 4]]"},
      {"let a = [1, 2, 3]; a.splice(1, 1, [7, 8]); a", "array|[1, 7, 8, 3]"},
      {"let a = [1]; a.set(0, 5); a.set(7, 9); a", "array|[5]"},
      {"let a = [1]; a.append([2]); a.append(3); a", "array|[1, 2, 3]"},
  });
}

}  // namespace
}  // namespace tf::rhai
