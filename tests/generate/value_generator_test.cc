/*
 * Tests generate_value, which turns an expression such as int(1, 10) into a JSON value drawn from
 * a seeded ChaChaRng, and its parsing helpers strip_call and parse_list_args. The tests pin error
 * texts and kinds, ranges, size limits and the number and order of draws. A value depends on the
 * expression and on where the generator stands in its stream, so one extra draw shifts what later
 * expressions on that generator give. That is why several tests compare two generators with the
 * same seed.
 */
#include "generate/value_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "json/json_text.h"

namespace tf {
namespace {

// Takes the value without looking for an error, so it is meant for literals known to be valid
// JSON.
Json parse(const char* text) { return parse_json(text).value(); }

// `n` values of one expression from one generator seeded with `seed`.
std::vector<Json> draw_values(const std::string& expr, uint64_t seed, int n) {
  ChaChaRng rng(seed);
  std::vector<Json> values;
  for (int i = 0; i < n; ++i) {
    auto v = generate_value(expr, rng);
    EXPECT_TRUE(v.ok()) << expr << ": " << v.error().message();
    // Stops at the first failure, so the caller may get fewer than n values; the expectation above
    // has by then marked the test as failed.
    if (!v.ok()) break;
    values.push_back(*v);
  }
  return values;
}

// Wraps bool() in one-element lists: two levels give list(list(bool(), 1, 1), 1, 1). With one
// element per level, 101 levels stay far below the size limit, so it is the depth limit that such
// an expression meets.
std::string nested_lists(int levels) {
  std::string expr = "bool()";
  for (int i = 0; i < levels; ++i) expr = "list(" + expr + ", 1, 1)";
  return expr;
}

// The kind follows the innermost failure: list(nope(), 1, 1) reports kExpression with the text of
// the inner call, not an argument error of the list. An empty argument text still counts as one
// piece, which is why int() reports "got 1".
TEST(GenerateValue, FailuresCarryKindAndFixedText) {
  const auto expression = GeneratorErrorKind::kExpression;
  const auto argument = GeneratorErrorKind::kArgument;
  struct Row {
    std::string expr;
    GeneratorErrorKind kind;
    // Compared in full. Float bounds are quoted as written, so 1e400 appears as such although it
    // parses to infinity.
    std::string message;
  };
  // The size budget covers the whole value, not one length at a time: in list(str(4000000,
  // 4000000), 3, 3) every length is within the limit, but the total of 3 + 3 * 4000000 = 12000003
  // is above 10000000. The float row with -1e308 and 1e308 fails for a similar reason: both bounds
  // are finite, but their distance of 2e308 overflows a double.
  const std::vector<Row> rows = {
      // No generator name matches: the trimmed expression is the message.
      {"nope()", expression, "nope()"},
      {"  bool  ", expression, "bool"},
      {"int (1, 2)", expression, "int (1, 2)"},
      {"intx(1, 2)", expression, "intx(1, 2)"},
      {"int(1, 2)x", expression, "int(1, 2)x"},
      {"Int(1, 2)", expression, "Int(1, 2)"},
      {"", expression, ""},
      // Piece counts.
      {"int(1, 2, 3)", argument, "expected 2 args, got 3"},
      {"int()", argument, "expected 2 args, got 1"},
      {"float(1)", argument, "expected 2 args, got 1"},
      {"str(1, 2, 3, 4)", argument, "expected 2 args, got 4"},
      // Integer and float pieces.
      {"int(1.5, 3)", argument, "invalid digit found in string"},
      {"int(, 3)", argument, "cannot parse integer from empty string"},
      {"int(1, 9223372036854775808)", argument, "number too large to fit in target type"},
      {"int(-9223372036854775809, 1)", argument, "number too small to fit in target type"},
      {"str(-1, 2)", argument, "invalid digit found in string"},
      {"str(0, 18446744073709551616)", argument, "number too large to fit in target type"},
      {"float(a, 1)", argument, "invalid float literal"},
      {"float(0, )", argument, "cannot parse float from empty string"},
      // choice.
      {"choice([])", expression, "choice with empty array"},
      {"choice( [ ] )", expression, "choice with empty array"},
      {"choice(1, 2)", argument, "choice array: " + parse_json("1, 2").error()},
      {"choice()", argument, "choice array: " + parse_json("").error()},
      {"choice({\"a\": [1]})", argument, "choice array: expected an array, found object"},
      // list.
      {"list(int(1, 2), 3)", argument, "list needs (generator, min, max)"},
      {"list()", argument, "list needs (generator, min, max)"},
      {"list(nope(), 1, 1)", expression, "nope()"},
      {"list(choice([]), 2, 2)", expression, "choice with empty array"},
      {"list(list(int(1, 2), 1), 2, 2)", argument, "list needs (generator, min, max)"},
      {"list(bool(), x, 3)", argument, "invalid digit found in string"},
      {"list(bool(), 1, -3)", argument, "invalid digit found in string"},
      // Ranges that hold no value.
      {"int(5, 3)", argument, "empty range: 5 > 3"},
      {"float(2.5, 1)", argument, "empty range: 2.5 > 1"},
      {"str(4, 2)", argument, "empty range: 4 > 2"},
      {"list(bool(), 3, 1)", argument, "empty range: 3 > 1"},
      {"float(nan, 1)", argument, "float bound is not finite: nan"},
      {"float(0, inf)", argument, "float bound is not finite: inf"},
      {"float(0, 1e400)", argument, "float bound is not finite: 1e400"},
      {"float(-1e308, 1e308)", argument, "float range too wide: 1e308 - -1e308 is not finite"},
      // Sizes that would exhaust memory.
      {"str(0, 10000001)", argument, "length bound 10000001 is above the limit of 10000000"},
      {"list(int(0, 9), 0, 18446744073709551615)", argument,
       "length bound 18446744073709551615 is above the limit of 10000000"},
      // The outer list takes one element of the budget, so the inner
      // length of ten million no longer fits.
      {"list(list(bool(), 10000000, 10000000), 1, 1)", argument,
       "generated value exceeds 10000000 elements and characters"},
      {"list(str(10000000, 10000000), 1, 1)", argument,
       "generated value exceeds 10000000 elements and characters"},
      {"list(str(4000000, 4000000), 3, 3)", argument,
       "generated value exceeds 10000000 elements and characters"},
      {nested_lists(101), argument, "generator calls nested deeper than 100 levels"},
  };
  for (const Row& row : rows) {
    ChaChaRng rng(0);
    auto got = generate_value(row.expr, rng);
    // Has to be fatal, because error() is read next. The streamed text is evaluated only if the
    // assertion fails, which is just when *got holds a value.
    ASSERT_FALSE(got.ok()) << row.expr << " gave " << to_json_text(*got);
    EXPECT_EQ(got.error().message(), row.message) << row.expr;
    EXPECT_EQ(got.error().kind(), row.kind) << row.expr;
  }
}

// Both limits are inclusive: 10000000 characters and 100 levels succeed here, while 10000001 and
// 101 are in the failure table above.
TEST(GenerateValue, SizeLimitsStillAllowTheirBounds) {
  ChaChaRng rng(0);
  auto text = generate_value("str(10000000, 10000000)", rng);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->get_ref<const std::string&>().size(), 10'000'000u);

  auto nested = generate_value(nested_lists(100), rng);
  ASSERT_TRUE(nested.ok()) << nested.error().message();
  // Walks down through the one-element lists by pointer, so no nested value is copied. After 100
  // steps the value of bool() must be left.
  const Json* level = &*nested;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(level->is_array() && level->size() == 1);
    level = &(*level)[0];
  }
  EXPECT_TRUE(level->is_boolean());
}

// Coverage is checked with fixed seeds, so the outcome does not vary between runs. With uniform
// draws, 300 values miss one of the seven integers with a chance far below one in a billion.
TEST(GenerateValue, ValuesStayInTheirRangesAndCoverThem) {
  std::set<int64_t> ints;
  for (const Json& v : draw_values("int(-3, 3)", 1, 300)) ints.insert(v.get<int64_t>());
  EXPECT_EQ(ints, (std::set<int64_t>{-3, -2, -1, 0, 1, 2, 3}));

  // The upper bound of a float range is excluded, while int, str and list include theirs. Equal
  // bounds are the exception: float(2, 2) gives 2.0, as FixedResults expects.
  for (const Json& v : draw_values("float(0, 1)", 2, 300)) {
    ASSERT_TRUE(v.is_number_float());
    EXPECT_GE(v.get<double>(), 0.0);
    EXPECT_LT(v.get<double>(), 1.0);
  }
  for (const Json& v : draw_values("float(-2.5, -1)", 2, 300)) {
    EXPECT_GE(v.get<double>(), -2.5);
    EXPECT_LT(v.get<double>(), -1.0);
  }

  std::set<size_t> lengths;
  for (const Json& v : draw_values("str(0, 4)", 3, 300)) {
    const std::string& s = v.get_ref<const std::string&>();
    lengths.insert(s.size());
    EXPECT_EQ(s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << s;
  }
  EXPECT_EQ(lengths, (std::set<size_t>{0, 1, 2, 3, 4}));

  // 300 strings of three give 900 characters, about 25 for each of the 36 digits and lower-case
  // letters, so a symbol that does not turn up points to a wrong mapping rather than to chance.
  std::set<char> symbols;
  for (const Json& v : draw_values("str(3, 3)", 4, 300)) {
    ASSERT_EQ(v.get_ref<const std::string&>().size(), 3u);
    for (char c : v.get_ref<const std::string&>()) symbols.insert(c);
  }
  EXPECT_EQ(symbols.size(), 36u);

  // Collected as JSON text, because one set has to hold an integer, a float and a list.
  std::vector<std::string> choices;
  for (const Json& v : draw_values("choice([1, 2.5, [2]])", 5, 100)) choices.push_back(to_json_text(v));
  EXPECT_EQ(std::set<std::string>(choices.begin(), choices.end()),
            (std::set<std::string>{"1", "2.5", "[2]"}));

  std::set<size_t> list_lengths;
  for (const Json& v : draw_values("list(int(1, 10), 3, 5)", 6, 100)) {
    list_lengths.insert(v.size());
    for (const Json& item : v) {
      EXPECT_GE(item.get<int64_t>(), 1);
      EXPECT_LE(item.get<int64_t>(), 10);
    }
  }
  EXPECT_EQ(list_lengths, (std::set<size_t>{3, 4, 5}));
}

// Both runs start from seed 7, so equal values at every position show that 0.9 is neither used as
// a probability nor paid for with a draw.
TEST(GenerateValue, BoolIgnoresItsArgumentAndIsFair) {
  const std::vector<Json> plain = draw_values("bool()", 7, 1000);
  const std::vector<Json> with_argument = draw_values("bool(0.9)", 7, 1000);
  ASSERT_EQ(plain.size(), with_argument.size());
  int heads = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_TRUE(json_equal(plain[i], with_argument[i]));
    heads += plain[i].get<bool>();
  }
  // A fair coin gives 500 of 1000 with a standard deviation of about 15.8, so the bounds lie more
  // than four deviations away. A probability of 0.9 would give about 900.
  EXPECT_GT(heads, 430);
  EXPECT_LT(heads, 570);
}

TEST(GenerateValue, FixedResults) {
  struct Row {
    const char* expr;
    const char* json;
  };
  const Row rows[] = {
      {"int(5, 5)", "5"},
      {"int( 1 , 1 )", "1"},
      {"int(+7, 7)", "7"},
      {"\u00a0 int(-2, -2)\u3000\n", "-2"},
      {"int(-9223372036854775808, -9223372036854775808)", "-9223372036854775808"},
      {"float(2, 2)", "2.0"},
      {"float(1e-3, 0.001)", "0.001"},
      {"str(0, 0)", "\"\""},
      {"list(bool(), 0, 0)", "[]"},
      {"list(nope(), 0, 0)", "[]"},  // no element is evaluated
      {"list(int(4, 4), 2, 2)", "[4,4]"},
      {"list(list(int(0, 0), 1, 1), 2, 2)", "[[0],[0]]"},
      {"choice([{\"a\": [1, {\"b\": null}]}])", "{\"a\":[1,{\"b\":null}]}"},
      {"choice( [\"x,y\"] )", "\"x,y\""},
  };
  for (const Row& row : rows) {
    for (uint64_t seed : {0, 1, 99}) {
      ChaChaRng rng(seed);
      auto got = generate_value(row.expr, rng);
      ASSERT_TRUE(got.ok()) << row.expr << ": " << got.error().message();
      EXPECT_TRUE(json_equal(*got, parse(row.json))) << row.expr << " gave " << to_json_text(*got);
    }
  }
  // Kept out of the table because -0.0 == 0.0 holds and a comparison could miss the difference. A
  // plain lo + u * (hi - lo) would lose the sign, as -0.0 + 0.0 is 0.0.
  ChaChaRng rng(0);
  EXPECT_TRUE(std::signbit(generate_value("float(-0.0, -0.0)", rng)->get<double>()));
}

// This range has 2^64 values, a count that does not fit in 64 bits and would wrap to 0. Seeing
// both signs within 64 draws shows that the range is not cut to one half.
TEST(GenerateValue, FullSixtyFourBitIntegerRange) {
  std::set<bool> signs;
  for (const Json& v : draw_values("int(-9223372036854775808, 9223372036854775807)", 0, 64)) {
    ASSERT_TRUE(v.is_number_integer());
    signs.insert(v.get<int64_t>() < 0);
  }
  EXPECT_EQ(signs.size(), 2u);
}

TEST(GenerateValue, NestedListsAreArraysOfArrays) {
  for (const Json& v : draw_values("list(list(int(0, 9), 1, 2), 2, 2)", 8, 50)) {
    ASSERT_EQ(v.size(), 2u);
    for (const Json& inner : v) {
      ASSERT_TRUE(inner.is_array());
      EXPECT_GE(inner.size(), 1u);
      EXPECT_LE(inner.size(), 2u);
    }
  }
}

TEST(GenerateValue, SameSeedSameValuesDifferentSeedDifferentValues) {
  const std::vector<std::string> exprs = {"int(1, 1000000)", "float(0, 1)", "str(5, 9)",
                                          "bool()", "choice([1, 2, 3, 4])", "list(int(0, 9), 0, 6)"};
  // One generator runs through all 20 rounds, so the text also depends on how many draws each
  // expression takes. The semicolon keeps neighbouring values apart: 1 and 23 must not read like
  // 12 and 3.
  auto run = [&](uint64_t seed) {
    ChaChaRng rng(seed);
    std::string out;
    for (int round = 0; round < 20; ++round) {
      for (const std::string& e : exprs) out += to_json_text(*generate_value(e, rng)) + ";";
    }
    return out;
  };
  EXPECT_EQ(run(1), run(1));
  EXPECT_NE(run(1), run(2));
}

// A result without choice still costs its draw, so int(5, 5) moves the stream as far as int(1,
// 100). str and list take one draw for the length and then those of their items: str(3, 3) takes 1
// + 3 = 4, and list(str(2, 2), 2, 2) takes 1 + 2 * (1 + 2) = 7.
TEST(GenerateValue, DrawsPerExpression) {
  struct Row {
    const char* expr;
    uint64_t draws;
  };
  const Row rows[] = {
      {"int(1, 100)", 1},          {"int(5, 5)", 1},
      {"float(0, 1)", 1},          {"float(2, 2)", 1},
      {"bool()", 1},               {"choice([1, 2, 3])", 1},
      {"choice([7])", 1},          {"str(0, 0)", 1},
      {"str(3, 3)", 4},            {"list(bool(), 0, 0)", 1},
      {"list(int(0, 9), 2, 2)", 3}, {"list(str(2, 2), 2, 2)", 7},
  };
  for (const Row& row : rows) {
    ChaChaRng rng(5);
    ASSERT_TRUE(generate_value(row.expr, rng).ok()) << row.expr;
    EXPECT_EQ(rng.draw_count(), row.draws) << row.expr;
  }
}

TEST(GenerateValue, DrawsLengthFirstThenItemsInOrder) {
  // replay starts from the same seed and makes the expected draws by hand, so a change in their
  // order or bounds shows up as a different value.
  ChaChaRng rng(21), replay(21);
  const Json text = *generate_value("str(2, 6)", rng);
  std::string expected(replay.uniform_u64(2, 6), '\0');
  for (char& c : expected) {
    const uint64_t k = replay.uniform_u64(0, 35);
    // 0 to 9 become digits and 10 to 35 letters: 87 + 10 = 97 is 'a' and 87 + 35 = 122 is 'z'.
    c = static_cast<char>(k < 10 ? '0' + k : 87 + k);
  }
  EXPECT_EQ(text.get<std::string>(), expected);

  // Both generators carry on from the string above, so this also checks that the string left them
  // at the same place in the stream.
  const Json list = *generate_value("list(int(0, 99), 1, 4)", rng);
  Json expected_list = Json::array();
  // The length is drawn once, when the loop starts, and so before the first item.
  for (uint64_t n = replay.uniform_u64(1, 4); n > 0; --n) expected_list.push_back(replay.uniform_i64(0, 99));
  EXPECT_TRUE(json_equal(list, expected_list)) << to_json_text(list);
}

// Values of the current generator for seed 0: five evaluations of each
// expression with one fresh generator. A change here changes every
// generated case of every specification.
TEST(GenerateValue, SeedZeroRegression) {
  struct Row {
    const char* expr;
    const char* values;
  };
  // The rows line up draw by draw. The first float, 0.7311, times 100 is 73.11, and 1 + 73 gives
  // the 74 of the int row. In the str row that draw goes to the length, and the second, 0.7734 *
  // 36 = 27.8, picks symbol 27, the 'r' of "r0l".
  const Row rows[] = {
      {"int(1, 100)", "[74,78,3,59,27]"},
      {"float(0, 1)",
       "[0.7311134158637046,0.7734601843532382,0.025844634233355035,0.5841592619362002,0.26217063257252515]"},
      {"str(3, 3)", "[\"r0l\",\"r7s\",\"yz5\",\"y1f\",\"x8k\"]"},
  };
  for (const Row& row : rows) {
    const std::vector<Json> values = draw_values(row.expr, 0, 5);
    EXPECT_EQ(to_json_text(Json(values)), row.values) << row.expr;
  }
}

// Space around the call is trimmed, but the text between the parentheses is returned as it stands,
// spaces included. The name must be followed directly by the opening parenthesis, and the closing
// one must end the expression.
TEST(StripCall, MatchesOnlyAnExactCall) {
  struct Row {
    const char* expr;
    const char* name;
    // nullopt stands for no match; an empty string is a match with nothing between the
    // parentheses, as in bool().
    std::optional<std::string> inner;
  };
  const Row rows[] = {
      {"int(1, 2)", "int", "1, 2"},
      {"  int( 1 , 2 )  ", "int", " 1 , 2 "},
      {"bool()", "bool", ""},
      {"list(int(0, 9), 1, 2)", "list", "int(0, 9), 1, 2"},
      {"int (1, 2)", "int", std::nullopt},
      {"intx(1, 2)", "int", std::nullopt},
      {"int(1, 2)x", "int", std::nullopt},
      {"int(", "int", std::nullopt},
      {"int", "int", std::nullopt},
      {"float(0, 1)", "int", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto got = strip_call(row.expr, row.name);
    EXPECT_EQ(got.has_value(), row.inner.has_value()) << row.expr;
    if (got && row.inner) {
      EXPECT_EQ(*got, *row.inner) << row.expr;
    }
  }
}

// Everything before the last two top-level commas is the element, so "a, b, 1, 2" gives "a, b".
// Commas inside brackets do not split. The element is trimmed but not checked here, which is why
// ", 0, 0" succeeds with an empty one.
TEST(ParseListArgs, SplitsAtTheLastTwoTopLevelCommas) {
  struct Row {
    const char* inner;
    const char* element;
    uint64_t min, max;
  };
  const Row rows[] = {
      {"int(1, 10), 3, 5", "int(1, 10)", 3, 5},
      {" list(int(0, 9), 1, 2) , 2 , 2 ", "list(int(0, 9), 1, 2)", 2, 2},
      {"choice([1, [2, 3]]), 0, +4", "choice([1, [2, 3]])", 0, 4},
      {"a, b, 1, 2", "a, b", 1, 2},
      {", 0, 0", "", 0, 0},
  };
  for (const Row& row : rows) {
    auto got = parse_list_args(row.inner);
    ASSERT_TRUE(got.ok()) << row.inner << ": " << got.error().message();
    EXPECT_EQ(got->element, row.element) << row.inner;
    EXPECT_EQ(got->min, row.min) << row.inner;
    EXPECT_EQ(got->max, row.max) << row.inner;
  }
}

// choice([1, 2, 3]) has commas, but they are all inside brackets, so there is nothing to split at.
// The bounds are unsigned: -1 fails at its sign, while +4 is accepted in the test above.
TEST(ParseListArgs, Failures) {
  struct Row {
    const char* inner;
    const char* message;
  };
  const Row rows[] = {
      {"int(1, 2), 3", "list needs (generator, min, max)"},
      {"choice([1, 2, 3])", "list needs (generator, min, max)"},
      {"", "list needs (generator, min, max)"},
      {"bool(), -1, 2", "invalid digit found in string"},
      {"bool(), 1, ", "cannot parse integer from empty string"},
      {"bool(), 1, 18446744073709551616", "number too large to fit in target type"},
  };
  for (const Row& row : rows) {
    auto got = parse_list_args(row.inner);
    ASSERT_FALSE(got.ok()) << row.inner;
    EXPECT_EQ(got.error().message(), row.message) << row.inner;
    EXPECT_EQ(got.error().kind(), GeneratorErrorKind::kArgument) << row.inner;
  }
}

}  // namespace
}  // namespace tf
