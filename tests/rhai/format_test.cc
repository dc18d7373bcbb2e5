// Text forms of values: Display and debug floats, containers, escapes.

#include "rhai/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Columns are the value, its Display form and its debug form. They part at the edges: Display
// drops the sign of -0.0, writes 1e-7 out in full and turns to an exponent at 1e15, where debug
// still writes all digits.
TEST(RhaiFormat, Floats) {
  const std::tuple<double, const char*, const char*> rows[] = {
      {0.0, "0.0", "0.0"},         {-0.0, "0.0", "-0.0"},      {2.0, "2.0", "2.0"},
      {1e-7, "0.0000001", "1e-7"}, {1e15, "1e15", "1000000000000000.0"}, {1e16, "1e16", "1e16"},
      {0.0001, "0.0001", "0.0001"}, {9999999827968.0, "9999999827968.0", "9999999827968.0"},
      {1e-13, "0.0000000000001", "1e-13"}, {5e-324, "5e-324", "5e-324"}, {-1.5e300, "-1.5e300", "-1.5e300"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
  };
  for (const auto& [x, display, debug] : rows) {
    EXPECT_EQ(float_display(x), display) << x;
    EXPECT_EQ(float_debug(x), debug) << x;
  }
  EXPECT_EQ(float_display(1.0 / 0.0), "inf");
  EXPECT_EQ(float_display(-1.0 / 0.0), "-inf");
  EXPECT_EQ(float_debug(std::nan("")), "NaN");
}

// Inside a container strings get quotes and escapes, but characters stay bare, and map keys come
// out sorted. In the template row () prints as nothing, which is why its expected text has two
// bars in a row.
TEST(RhaiFormat, ContainersUseDebugFormsInside) {
  check_cases({
      {"[(), true, 1, 2.0, \"s\", 'c', [1, \"a\"], #{b: 1, a: \"x\"}].to_string()",
       "string|[(), true, 1, 2.0, \"s\", c, [1, \"a\"], #{\"a\": \"x\", \"b\": 1}]"},
      {"`${()}|${[1, \"a\"]}|${#{a: \"b\"}}|${'c'}|${\"s\"}`", "string||[1, \"a\"]|#{\"a\": \"b\"}|c|s"},
      {"[\"a\\\"b\\\\c\\n\\x01\"].to_string()", "string|[\"a\\\"b\\\\c\\n\\u{1}\"]"},
      {"\"s\".to_debug() + 'c'.to_debug() + ().to_debug()", "string|\"s\"c()"},
      {"(1..5).to_string() + \" \" + (2..=7).to_string()", "string|1..5 2..=7"},
      {"Fn(\"abs\").to_string()", "string|Fn(abs)"},
      {"[1e-7, 1e15].to_string()", "string|[1e-7, 1000000000000000.0]"},
  });
  // The host's form differs from the script's to_string(): here a character inside an array is
  // quoted.
  EXPECT_EQ(host_display(Value(Array{Value::from_char('c'), Value("s")})), "['c', \"s\"]");
}

}  // namespace
}  // namespace tf::rhai
