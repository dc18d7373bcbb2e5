/*
 * Checks that resolve_refs replaces a string only when it begins with a dollar sign, taking the
 * rest as the variable's name, and that resolve_args does the same for a list of arguments.
 * Results are compared as JSON text, so 5 and "5" count as different.
 */
#include "generate/ref_resolver.h"

#include <gtest/gtest.h>

#include "json/json_text.h"

namespace tf {
namespace {

// The odd keys pin the name as everything after the first dollar sign, untrimmed: "$" looks up the
// empty name, "$ padded" keeps its space, and "$$n" finds "$n" rather than n.
const VarMap kVars = {
    {"result", Json::parse("[1, 2]")},
    {"n", Json(5)},
    {"x", Json(2.5)},
    {"obj", Json::parse(R"({"k": "$n"})")},
    {"", Json("empty name")},
    {" padded", Json("space kept")},
    {"$n", Json("double dollar")},
};

TEST(ResolveRefs, ReplacesWholeStringReferences) {
  struct Row {
    const char* value;
    const char* resolved;
  };
  const Row rows[] = {
      {R"("$result")", "[1,2]"},
      {R"("$missing")", "null"},
      {R"("$n")", "5"},
      {R"("$x")", "2.5"},
      {R"("$")", R"("empty name")"},
      {R"("$ padded")", R"("space kept")"},
      {R"("$$n")", R"("double dollar")"},
      // A resolved value is not resolved again.
      {R"("$obj")", R"({"k":"$n"})"},
      // Not references.
      {R"("cost: $5")", R"("cost: $5")"},
      {R"("n$")", R"("n$")"},
      {R"("")", R"("")"},
      {R"(" $n")", R"(" $n")"},
      {"null", "null"},
      {"true", "true"},
      {"-3", "-3"},
      {"1.5", "1.5"},
      // Nested values: every element and member value, keys never.
      {R"(["$n", ["$x", "$missing"], 7])", "[5,[2.5,null],7]"},
      {R"({"$k": "$n", "list": ["$result"]})", R"({"$k":5,"list":[[1,2]]})"},
  };
  for (const Row& row : rows) {
    const Json resolved = resolve_refs(Json::parse(row.value), kVars);
    EXPECT_EQ(to_json_text(resolved), row.resolved) << row.value;
  }
}

// 2 and 2.0 are equal as numbers, so the kind is asked for directly.
TEST(ResolveRefs, KeepsNumberKinds) {
  const VarMap vars = {{"i", Json(2)}, {"f", Json(2.0)}};
  EXPECT_TRUE(resolve_refs(Json("$i"), vars).is_number_integer());
  EXPECT_TRUE(resolve_refs(Json("$f"), vars).is_number_float());
}

TEST(ResolveArgs, ResolvesEachArgumentInOrder) {
  const std::vector<Json> resolved = resolve_args({Json("$n"), Json("plain"), Json("$result")}, kVars);
  EXPECT_EQ(to_json_text(Json(resolved)), R"([5,"plain",[1,2]])");
  EXPECT_TRUE(resolve_args({}, kVars).empty());
}

}  // namespace
}  // namespace tf
