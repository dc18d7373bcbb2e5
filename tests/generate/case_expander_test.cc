/*
 * Pins down how expand_cases turns a parametrized case into concrete ones, and the helpers that
 * name them and pair parameters with arguments. The rule behind most tests is reproducibility: a
 * fresh ChaChaRng per parametrized case, seeded from its specification, is drawn from case by case
 * and, within a case, in byte order of the parameter names. Several tests replay that order by
 * hand with generate_value and compare the results. Changing the order or number of draws changes
 * the generated arguments even where each value stays valid.
 */
#include "generate/case_expander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/chacha_rng.h"
#include "generate/value_generator.h"
#include "json/json_text.h"

namespace tf {
namespace {

TestCase parametrized(std::string name, std::map<std::string, std::string> args, uint64_t count,
                      std::optional<uint64_t> seed = std::nullopt) {
  TestCase c;
  c.name = std::move(name);
  // Without a seed the field stays empty, which is not the same input as seed 0 although both must
  // expand alike. The oracle is left empty because expansion is tested here without it.
  c.parametrize = Parametrize{count, seed, std::move(args), Oracle{}};
  return c;
}

TestCase plain(std::string name, std::vector<Json> args) {
  TestCase c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

std::vector<std::string> names_of(const std::vector<TestCase>& cases) {
  std::vector<std::string> names;
  for (const TestCase& c : cases) names.push_back(c.name);
  return names;
}

// The argument lists of the cases as one JSON text, for exact comparison.
std::string args_text(const std::vector<TestCase>& cases) {
  // One string comparison covers the number of cases, the number of arguments and their values.
  // Names are left out, so cases of different origin can be compared.
  Json all = Json::array();
  for (const TestCase& c : cases) all.push_back(Json(c.args));
  return to_json_text(all);
}

TEST(ExpandCases, CasesWithoutParametrizeAreCopiedUnchanged) {
  // Fills the optional fields too, so that a field forgotten in the copy shows up below. The
  // string "$x" must come through as plain text.
  TestCase full = plain("full", {Json(1), Json("$x"), Json::parse(R"({"k": [1.5]})")});
  full.id = "id-1";
  full.expect = Json(3);
  full.expect_error = "ValueError";
  full.stdin_text = "in";
  full.expected_stdout = "out";
  CheckSpec table;
  table.builtin = BuiltinChecker::kApprox;
  table.tolerance = 0.5;
  full.check = CheckMethod{table};
  full.timeout = 4;
  full.function = "f";
  const std::vector<TestCase> input = {full, plain("bare", {})};

  const std::vector<TestCase> out = expand_cases(input);
  ASSERT_EQ(out.size(), 2u);
  const TestCase& c = out[0];
  EXPECT_EQ(c.name, "full");
  EXPECT_EQ(args_text({c}), args_text({full}));
  EXPECT_EQ(c.id, full.id);
  ASSERT_TRUE(c.expect.has_value());
  EXPECT_TRUE(json_equal(*c.expect, Json(3)));
  EXPECT_EQ(c.expect_error, full.expect_error);
  EXPECT_EQ(c.stdin_text, full.stdin_text);
  EXPECT_EQ(c.expected_stdout, full.expected_stdout);
  // A check is either a name or a specification. It was set as a specification here and must stay
  // one, or its tolerance of 0.5 would be lost.
  ASSERT_TRUE(c.check && !c.check->is_name());
  EXPECT_EQ(c.check->spec().builtin, BuiltinChecker::kApprox);
  EXPECT_EQ(c.check->spec().tolerance, 0.5);
  EXPECT_EQ(c.timeout, 4u);
  EXPECT_EQ(c.function, "f");
  EXPECT_FALSE(c.parametrize.has_value());
  EXPECT_EQ(out[1].name, "bare");
  EXPECT_TRUE(out[1].args.empty());
  EXPECT_FALSE(out[1].expect.has_value());
}

TEST(ExpandCases, GeneratedCasesStandWhereTheirOriginStood) {
  const std::vector<TestCase> input = {
      plain("first", {Json(1)}),
      parametrized("add", {{"a", "int(1, 9)"}, {"b", "int(1, 9)"}}, 3),
      parametrized("gone", {{"a", "int(1, 9)"}}, 0),
      plain("last", {}),
  };
  const std::vector<TestCase> out = expand_cases(input);
  // The three generated cases take the place of "add", and a count of 0 makes "gone" vanish
  // without a gap or an error. Four inputs thus give 1 + 3 + 0 + 1 = 5 cases.
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"first", "add [0]", "add [1]", "add [2]", "last"}));
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(out[i].args.size(), 2u);
}

TEST(ExpandCases, SameSpecificationAlwaysGivesSameArguments) {
  const std::vector<TestCase> unseeded = {parametrized("t", {{"n", "int(0, 1000000)"}, {"s", "str(1, 8)"}}, 4)};
  const std::vector<TestCase> seed_zero = {
      parametrized("t", {{"n", "int(0, 1000000)"}, {"s", "str(1, 8)"}}, 4, 0)};
  const std::vector<TestCase> seed_one = {
      parametrized("t", {{"n", "int(0, 1000000)"}, {"s", "str(1, 8)"}}, 4, 1)};
  EXPECT_EQ(args_text(expand_cases(unseeded)), args_text(expand_cases(unseeded)));
  // A missing seed means seed 0, so leaving it out still gives the same arguments on each run.
  EXPECT_EQ(args_text(expand_cases(unseeded)), args_text(expand_cases(seed_zero)));
  EXPECT_NE(args_text(expand_cases(unseeded)), args_text(expand_cases(seed_one)));
}

TEST(ExpandCases, DrawsGoCaseByCaseThenParameterByName) {
  // The string and the list take a varying number of draws, so any other order of drawing would
  // shift the values that follow.
  const std::map<std::string, std::string> table = {
      {"y", "int(0, 9)"}, {"x", "str(2, 3)"}, {"arr", "list(int(0, 99), 0, 3)"}};
  const std::vector<TestCase> out = expand_cases({parametrized("p", table, 4, 77)});

  // One generator runs on through all four cases. Restarting it for each case would make the cases
  // identical.
  ChaChaRng rng(77);
  std::vector<TestCase> replay;
  for (int i = 0; i < 4; ++i) {
    TestCase c;
    // The names are listed in byte order, not in the order of the table above: arr, x, y.
    for (const char* name : {"arr", "x", "y"}) c.args.push_back(*generate_value(table.at(name), rng));
    replay.push_back(c);
  }
  EXPECT_EQ(args_text(out), args_text(replay));
}

TEST(ExpandCases, RaisingCountKeepsEarlierCases) {
  const std::map<std::string, std::string> table = {{"a", "int(-50, 50)"}, {"b", "list(bool(), 0, 4)"}};
  const std::vector<TestCase> three = expand_cases({parametrized("c", table, 3, 5)});
  std::vector<TestCase> five = expand_cases({parametrized("c", table, 5, 5)});
  ASSERT_EQ(five.size(), 5u);
  // Cuts away cases 3 and 4 to compare the first three. They agree because a case is finished
  // before the next begins; drawing all values of "a" first would push the draws for "b" back when
  // the count rises.
  five.resize(3);
  EXPECT_EQ(args_text(three), args_text(five));
}

TEST(ExpandCases, EachParametrizedCaseHasItsOwnGenerator) {
  const std::map<std::string, std::string> table = {{"n", "int(0, 1000000)"}};
  const std::vector<TestCase> alone = expand_cases({parametrized("b", table, 3, 8)});
  const std::vector<TestCase> after_others = expand_cases({
      parametrized("a", table, 3, 8),
      parametrized("noise", {{"s", "str(5, 5)"}}, 2, 9),
      plain("plain", {}),
      parametrized("b", table, 3, 8),
  });
  // The positions are 0 to 2 for "a", 3 and 4 for "noise", 5 for "plain" and 6 to 8 for "b".
  ASSERT_EQ(after_others.size(), 9u);
  const std::vector<TestCase> first(after_others.begin(), after_others.begin() + 3);
  const std::vector<TestCase> last(after_others.begin() + 6, after_others.end());
  // The case named "a" gives what "b" gives alone, so the name has no part in the seed. The second
  // comparison shows that draws made for other cases do not carry over.
  EXPECT_EQ(args_text(first), args_text(alone));
  EXPECT_EQ(args_text(last), args_text(alone));
}

TEST(ExpandCases, ArgumentsFollowByteOrderOfParameterNames) {
  // Constant generators show which parameter landed in which position.
  struct Row {
    std::map<std::string, std::string> table;
    const char* args;
  };
  // In the third row the bytes are B (0x42), _ (0x5F) and a (0x61), giving 1, 2, 3; an order that
  // ignores case would differ. The last row needs bytes compared as unsigned, since 0xC3 taken as
  // a signed char would be negative and sort before z.
  const Row rows[] = {
      {{{"y", "int(2, 2)"}, {"x", "int(1, 1)"}}, "[1,2]"},
      {{{"n", "int(2, 2)"}, {"arr", "int(1, 1)"}}, "[1,2]"},
      {{{"a", "int(3, 3)"}, {"_", "int(2, 2)"}, {"B", "int(1, 1)"}}, "[1,2,3]"},
      {{{"\xc3\xa9", "int(2, 2)"}, {"z", "int(1, 1)"}}, "[1,2]"},  // é (0xC3) after z
  };
  for (const Row& row : rows) {
    const std::vector<TestCase> out = expand_cases({parametrized("t", row.table, 2)});
    ASSERT_EQ(out.size(), 2u);
    for (const TestCase& c : out) EXPECT_EQ(to_json_text(Json(c.args)), row.args);
  }
}

TEST(ExpandCases, FailingExpressionGivesNullAndOthersStillGenerate) {
  // "nope" is no known generator and int(9, 1) has its bounds reversed. Neither stops the
  // expansion.
  const std::vector<TestCase> out = expand_cases(
      {parametrized("t", {{"a", "int(1, 100)"}, {"b", "nope()"}, {"c", "int(9, 1)"}}, 3, 4)});
  ASSERT_EQ(out.size(), 3u);
  ChaChaRng rng(4);
  for (const TestCase& c : out) {
    ASSERT_EQ(c.args.size(), 3u);
    // This generator draws for the first parameter alone, yet stays in step over all three cases.
    // The failing expressions must therefore take no draws, or the second case would already
    // differ.
    EXPECT_TRUE(json_equal(c.args[0], *generate_value("int(1, 100)", rng)));
    EXPECT_TRUE(c.args[1].is_null());
    EXPECT_TRUE(c.args[2].is_null());
  }
}

TEST(ExpandCases, GeneratedCasesKeepOnlyCheckAndTimeout) {
  // Sets the other fields as well, so that one wrongly handed down to a generated case is noticed.
  TestCase origin = parametrized("t", {{"a", "bool()"}}, 2, 1);
  origin.id = "id";
  origin.args = {Json(1)};
  origin.expect = Json(5);
  origin.expect_error = "KeyError";
  origin.stdin_text = "in";
  origin.expected_stdout = "out";
  origin.check = CheckMethod{BuiltinChecker::kApprox};
  origin.timeout = 7;
  origin.function = "g";
  origin.parametrize->oracle.rhai = "a";

  for (const TestCase& c : expand_cases({origin})) {
    ASSERT_TRUE(c.check && c.check->is_name());
    EXPECT_EQ(c.check->builtin(), BuiltinChecker::kApprox);
    EXPECT_EQ(c.timeout, 7u);
    EXPECT_EQ(c.args.size(), 1u);
    // An expected value belongs to the origin's own arguments and would be wrong for generated
    // ones. With parametrize gone too, a generated case counts as a plain one if the list is
    // expanded again.
    EXPECT_FALSE(c.id || c.expect || c.expect_error || c.stdin_text || c.expected_stdout || c.function ||
                 c.parametrize);
  }
}

TEST(SortedParameterNames, ByteOrder) {
  Parametrize p;
  p.args = {{"b", ""}, {"a", ""}, {"B", ""}, {"\xc3\xa9", ""}, {"a1", ""}};
  // Uppercase comes before lowercase, a name before its own extension (a, then a1), and a
  // non-ASCII name after the ASCII ones.
  EXPECT_EQ(sorted_parameter_names(p), (std::vector<std::string>{"B", "a", "a1", "b", "\xc3\xa9"}));
}

TEST(BindParameters, PairsSortedNamesWithArgumentsWhileBothLast) {
  Parametrize p;
  p.args = {{"c", "int(0, 1)"}, {"a", "int(0, 1)"}, {"b", "int(0, 1)"}};
  // Two arguments for three names bind a = 10 and b = 20 and leave c out; it is not bound to null.
  const auto two = bind_parameters(p, {Json(10), Json(20)});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, "a");
  EXPECT_TRUE(json_equal(two[0].second, Json(10)));
  EXPECT_EQ(two[1].first, "b");
  EXPECT_TRUE(json_equal(two[1].second, Json(20)));

  const auto four = bind_parameters(p, {Json(1), Json(2), Json(3), Json(4)});
  // The fourth argument has no name left and is dropped.
  ASSERT_EQ(four.size(), 3u);
  EXPECT_EQ(four[2].first, "c");
  EXPECT_TRUE(json_equal(four[2].second, Json(3)));
}

TEST(GeneratedCaseName, NameSpaceBracketIndex) {
  EXPECT_EQ(generated_case_name("add", 0), "add [0]");
  EXPECT_EQ(generated_case_name("big sum", 12), "big sum [12]");
  // An empty name still gets the separating space. The generated name must begin with the origin's
  // name, because resolve_oracle looks up the origin by that prefix.
  EXPECT_EQ(generated_case_name("", 3), " [3]");
}

}  // namespace
}  // namespace tf
