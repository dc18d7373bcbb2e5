// RhaiChecker: the three messages, the variables it binds and the JSON
// conversions it relies on.

#include "checker/rhai_checker.h"

#include <gtest/gtest.h>

#include "json/json_value.h"
#include "rhai/json_conversion.h"

namespace tf {
namespace {

// Arguments left out are null, which an expression sees as the unit value (). Json values are
// taken by value and moved into the input.
CheckOutput check(const std::string& expr, Json result, Json expected = nullptr, Json context = nullptr) {
  return RhaiChecker(expr).check(CheckInput{std::move(result), std::move(expected), std::move(context)});
}

// Comparison is by value and not by representation: 42.0 equals 42, and maps are equal whatever
// the order of their keys. A script may have several statements, with the last value or a `return`
// giving the verdict.
TEST(RhaiChecker, PassesWhenTheExpressionIsTrue) {
  struct Row {
    const char* expr;
    Json result;
    Json expected;
  };
  const Row rows[] = {
      {"result == expected", 5, 5},
      {"result == expected", 42.0, 42},
      {"context == ()", 1, 1},
      {"result.len() == 3", Json::array({1, 2, 3}), nullptr},
      {"result.len() == 3", "abc", nullptr},
      {"let x = result * 2; x == expected", 2, 4},
      {"abs(result - expected) < 0.01", 3, 3.001},
      {"result.filter(|x| x > 0).len() == 2", Json::array({1, -2, 3}), nullptr},
      {"result == expected", Json{{"a", 1}, {"b", Json::array({1, 2})}}, Json{{"b", Json::array({1, 2})}, {"a", 1}}},
      {"return result == expected;", 1, 1},
  };
  for (const Row& r : rows) {
    CheckOutput out = check(r.expr, r.result, r.expected);
    EXPECT_TRUE(out.pass) << r.expr << ": " << out.message;
    EXPECT_EQ(out.message, "") << r.expr;
  }
}

TEST(RhaiChecker, FalseNamesTheExpressionAsWritten) {
  CheckOutput out = check("result > 0", -1);
  EXPECT_FALSE(out.pass);
  EXPECT_EQ(out.message, "Rhai check failed: `result > 0` evaluated to false");
}

// Nothing but a bool is taken as a verdict, so a number or a string fails and is not read as true.
// A script ending in a statement such as "let x = 1;" yields () and fails the same way.
TEST(RhaiChecker, NonBooleanValuesNameTheirType) {
  const std::pair<const char*, const char*> rows[] = {
      {"result + 1", "i64"},     {"result * 1.5", "f64"},  {"\"s\"", "string"}, {"'c'", "char"},
      {"[result]", "array"},     {"#{}", "map"},           {"()", "()"},        {"|x| x", "Fn"},
      {"let x = 1;", "()"},      {"blob(1)", "blob"},
  };
  for (const auto& [expr, type] : rows) {
    CheckOutput out = check(expr, 1);
    EXPECT_FALSE(out.pass) << expr;
    EXPECT_EQ(out.message, std::string("Rhai expression must return bool, got: ") + type) << expr;
  }
}

// Positions count from 1. "result." has 7 characters, so the missing name is reported at 8, just
// past the end; in the second script 8 is the first letter of len.
TEST(RhaiChecker, ErrorsCarryTheInterpreterText) {
  CheckOutput syntax = check("result.", 1);
  EXPECT_FALSE(syntax.pass);
  EXPECT_EQ(syntax.message, "Rhai evaluation error: Syntax error: Expecting name of a property (line 1, position 8)");
  CheckOutput runtime = check("result.len() == 3", 123);
  EXPECT_EQ(runtime.message,
            "Rhai evaluation error: Function not found: len (i64) (line 1, position 8)");
  // This test ends only because the interpreter caps the number of operations; the checker has to
  // keep such a cap, or an endless script would hang it.
  CheckOutput endless = check("loop { }", 1);
  EXPECT_EQ(endless.message, "Rhai evaluation error: Too many operations (line 1, position 6)");
}

TEST(RhaiChecker, VariablesAreOrdinaryAndReassignable) {
  EXPECT_TRUE(check("result = 7; result == expected", 1, 7).pass);
  // sort works in place on the bound variable, so the comparison after it sees the sorted array.
  EXPECT_TRUE(check("result.sort(); result == expected", Json::array({3, 1, 2}), Json::array({1, 2, 3})).pass);
}

TEST(RhaiConversion, JsonToDynamic) {
  using namespace rhai;
  EXPECT_TRUE(json_to_dynamic(nullptr).is_unit());
  EXPECT_TRUE(json_to_dynamic(9223372036854775807ull).is_int());
  Value big = json_to_dynamic(9223372036854775808ull);
  ASSERT_TRUE(big.is_float());
  EXPECT_EQ(big.as_float(), 9223372036854775808.0);
  EXPECT_TRUE(json_to_dynamic(-3).is_int());
  EXPECT_TRUE(json_to_dynamic(2.0).is_float());
  Value obj = json_to_dynamic(Json{{"k", Json::array({1, "s", nullptr})}});
  ASSERT_TRUE(obj.is_map());
  const Array& items = obj.as_map().at("k").as_array();
  // The size is asserted before the items are indexed.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].is_int());
  EXPECT_EQ(items[1].as_string(), "s");
  EXPECT_TRUE(items[2].is_unit());
}

// Arrays, maps and single characters become null, not an error, so a caller cannot tell them from
// a real null. NaN and infinity go the same way, as JSON has no number for them.
TEST(RhaiConversion, DynamicToJsonKeepsOnlyScalars) {
  using namespace rhai;
  EXPECT_TRUE(json_equal(dynamic_to_json(Value(true)), Json(true)));
  EXPECT_TRUE(json_equal(dynamic_to_json(Value(Int{-5})), Json(-5)));
  EXPECT_TRUE(json_equal(dynamic_to_json(Value(0.5)), Json(0.5)));
  EXPECT_TRUE(json_equal(dynamic_to_json(Value("abc")), Json("abc")));
  EXPECT_TRUE(dynamic_to_json(Value(std::nan(""))).is_null());
  EXPECT_TRUE(dynamic_to_json(Value(INFINITY)).is_null());
  EXPECT_TRUE(dynamic_to_json(Value(Array{Value(Int{1})})).is_null());
  EXPECT_TRUE(dynamic_to_json(Value(Map{})).is_null());
  EXPECT_TRUE(dynamic_to_json(Value::from_char('c')).is_null());
  EXPECT_TRUE(dynamic_to_json(Value()).is_null());
  // A shared value is looked through: the result is the 4 inside it.
  EXPECT_TRUE(dynamic_to_json(make_shared(Value(Int{4}))) == Json(4));
}

TEST(RhaiConversion, RoundTripOfScalars) {
  using namespace rhai;
  const Json scalars[] = {true, false, 0, -7, 9223372036854775807, 1.5, -0.25, 1e300, "", "héllo"};
  for (const Json& j : scalars)
    EXPECT_TRUE(json_equal(dynamic_to_json(json_to_dynamic(j)), j)) << j.dump();
  // The loss is one way: these go into the interpreter in full but come back as null, even the
  // empty object.
  const Json nullish[] = {nullptr, Json::array({1}), Json::object()};
  for (const Json& j : nullish) EXPECT_TRUE(dynamic_to_json(json_to_dynamic(j)).is_null()) << j.dump();
}

}  // namespace
}  // namespace tf
