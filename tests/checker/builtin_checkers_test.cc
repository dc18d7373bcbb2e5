/*
 * Runs the built-in checkers on pairs of JSON values and compares both the verdict and the exact
 * message. In the table tests, run_rows turns each row's name into a checker by way of
 * parse_builtin_checker and resolve_builtin, so name lookup and construction are exercised along
 * with the check. A few tests call a checker class directly, where a JSON text can't express the
 * input or a helper is tested alone. Message texts are compared in full, so a change of wording in
 * a checker has to be made here too.
 */
#include "checker/builtin_checkers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tf {
namespace {

// One check through resolve_builtin, the checker given by its name as a
// specification writes it; values are JSON texts ("2" is an integer, "2.0"
// a float).
struct CheckRow {
  const char* checker;
  // Unset leaves the checker its own default, which the approx messages show as 0.000001.
  std::optional<double> tolerance;
  const char* result;
  const char* expected;
  bool pass;
  // Empty for a row that passes.
  std::string message;
};

// The ASSERT lines leave only this function: the remaining rows of the list are skipped, while the
// calling test goes on.
void run_rows(std::initializer_list<CheckRow> rows) {
  for (const CheckRow& row : rows) {
    // Names the row in a failure report, since the line number is the same for all of them.
    SCOPED_TRACE(std::string(row.checker) + " result=" + row.result + " expected=" + row.expected);
    const std::optional<BuiltinChecker> kind = parse_builtin_checker(row.checker);
    // Has to stop here on an unknown name, because the next line dereferences `kind`.
    ASSERT_TRUE(kind);
    CheckerPtr checker = resolve_builtin(*kind, row.tolerance);
    ASSERT_NE(checker, nullptr);
    CheckOutput out = checker->check(CheckInput{Json::parse(row.result), Json::parse(row.expected), Json()});
    EXPECT_EQ(out.pass, row.pass);
    EXPECT_EQ(out.message, row.message);
  }
}

// An integer and a float are different even at equal value, yet 0.0 equals -0.0. The order of keys
// in an object doesn't count, the order in an array does.
TEST(ExactChecker, KindStrictEquality) {
  run_rows({
      {"exact", {}, "2.0", "2", false, "expected 2, got 2.0"},
      {"exact", {}, "2", "2", true, ""},
      {"exact", {}, "0.0", "-0.0", true, ""},
      {"exact", {}, "null", "null", true, ""},
      {"exact", {}, R"({"b":[1,2],"a":"x"})", R"({"a":"x","b":[1,2]})", true, ""},
      {"exact", {}, R"({"a":1})", R"({"a":1,"b":2})", false, R"(expected {"a":1,"b":2}, got {"a":1})"},
      {"exact", {}, R"([1,2])", R"([2,1])", false, "expected [2,1], got [1,2]"},
      {"exact", {}, R"("a")", R"(["a"])", false, R"(expected ["a"], got "a")"},
      {"exact", {}, "true", "1", false, "expected 1, got true"},
      {"exact", {}, "null", "\"\"", false, R"(expected "", got null)"},
  });
}

TEST(ExactChecker, SignedAndUnsignedIntegersAreEqual) {
  // Built by hand because the JSON text `5` can't say whether a signed or an unsigned integer is
  // meant.
  CheckOutput out = ExactChecker().check(CheckInput{Json(int64_t{5}), Json(uint64_t{5}), Json()});
  EXPECT_TRUE(out.pass);
}

// A value that isn't a string counts as empty text. So null matches 5, `["x"]` matches an empty
// string, and 5 against "x" prints nothing after `got:`. Letter case and blanks at the start of a
// line still matter.
TEST(TextChecker, ComparesNormalizedStrings) {
  run_rows({
      {"text", {}, R"("\n  \nhello   \r\n")", R"("hello\n\n")", true, ""},
      {"text", {}, R"("a\nb")", R"("a\n\nb")", false,
       "text mismatch (after normalization)\nexpected:\na\n\nb\ngot:\na\nb"},
      {"text", {}, R"("  a")", R"("a")", false, "text mismatch (after normalization)\nexpected:\na\ngot:\n  a"},
      {"text", {}, R"("Hello")", R"("hello")", false,
       "text mismatch (after normalization)\nexpected:\nhello\ngot:\nHello"},
      {"text", {}, "null", "5", true, ""},
      {"text", {}, R"(["x"])", R"("")", true, ""},
      {"text", {}, "5", R"("x")", false, "text mismatch (after normalization)\nexpected:\nx\ngot:\n"},
  });
}

TEST(TextChecker, Normalize) {
  // Blank lines go at both ends of the text but stay in the middle, and white space goes only at
  // the end of a line: `  a  ` keeps its first two blanks and loses the last two.
  const struct {
    const char* text;
    const char* normalized;
  } rows[] = {
      {"", ""},
      {"\n\n", ""},
      {" \t\n", ""},
      {"a", "a"},
      {"a\n", "a"},
      {"a\r\nb\r\n", "a\nb"},
      {"\n\na\n\n\nb\n\n", "a\n\n\nb"},
      {"  a  \n\tb\t", "  a\n\tb"},
      {"a b  c", "a b  c"},
      {"a\v\f", "a"},
      // Unicode White_Space at the end of a line goes, other characters stay.
      {"a\u0085", "a"},
      {"a\u00A0\u3000", "a"},
      {"a\u1680\n", "a"},
      {"a\u2000\u200A\u2007", "a"},
      {"a\u2028\u2029\u202F\u205F", "a"},
      {"a\u200B", "a\u200B"},    // zero width space is not white space
      {"\u00E9\u00C2", "\u00E9\u00C2"},
      {"\u00A0a", "\u00A0a"},
  };
  for (const auto& row : rows) {
    // Wrapped in a string so that the content is printed with escapes; a bare char pointer would
    // also print its address.
    EXPECT_EQ(TextChecker::normalize(row.text), row.normalized) << testing::PrintToString(std::string(row.text));
  }
}

// Order is ignored but repeats count, so [1,1,2] and [1,2] differ. Elements match by their JSON
// text, which separates 1.0 from 1 and "1" from 1, while key order within an object makes no
// difference. The message lists the elements in their given order, as `[3,-1]` shows.
TEST(SetEqChecker, ComparesMultisetsOfJsonTexts) {
  run_rows({
      {"set_eq", {}, "[2,1,2]", "[1,2,2]", true, ""},
      {"set_eq", {}, "[2,1,1]", "[1,2,1]", true, ""},
      {"set_eq", {}, "[]", "[]", true, ""},
      {"set_eq", {}, R"([{"b":1,"a":[2]},"x"])", R"(["x",{"a":[2],"b":1}])", true, ""},
      {"set_eq", {}, "[1,2]", "[1,2,2]", false,
       "sets differ: got [Number(1), Number(2)], expected [Number(1), Number(2), Number(2)]"},
      {"set_eq", {}, "[1,1,2]", "[1,2]", false,
       "sets differ: got [Number(1), Number(1), Number(2)], expected [Number(1), Number(2)]"},
      {"set_eq", {}, R"(["1"])", "[1]", false, R"(sets differ: got [String("1")], expected [Number(1)])"},
      {"set_eq", {}, "[1.0]", "[1]", false, "sets differ: got [Number(1.0)], expected [Number(1)]"},
      {"set_eq", {}, "[]", "[3,-1]", false, "sets differ: got [], expected [Number(3), Number(-1)]"},
      {"set_eq", {}, R"("abc")", "[1]", false, "set_eq checker requires arrays"},
      {"set_eq", {}, "[1]", "null", false, "set_eq checker requires arrays"},
      {"set_eq", {}, R"({"a":1})", R"({"a":1})", false, "set_eq checker requires arrays"},
  });
}

// Comparing with an empty array forces a failure, whose message then prints the elements. Nested
// arrays and objects carry their kind as a word, the outer list doesn't, and object keys come out
// sorted: `k`, `a` is printed as `a`, `k`.
TEST(SetEqChecker, DiagnosticFormOfEveryKind) {
  run_rows({
      {"set_eq", {}, R"([null,true,false,2.5,1e-7,[1,[]],{},{"k":{"z":false},"a":"s"}])", "[]", false,
       "sets differ: got [Null, Bool(true), Bool(false), Number(2.5), Number(1e-7), "
       "Array [Number(1), Array []], Object {}, "
       R"(Object {"a": String("s"), "k": Object {"z": Bool(false)}}], expected [])"},
      // Quote, backslash, \n \r \t \0, other controls as \u{hex}; other
      // characters, the single quote included, unchanged.
      {"set_eq", {}, R"(["q\"b\\n\n\r\t\u0000\u0001\u001b\u007f\u00e9'"])", "[]", false,
       R"(sets differ: got [String("q\"b\\n\n\r\t\0\u{1}\u{1b}\u{7f})"
       "\u00e9'\")], expected []"},
      {"set_eq", {}, R"([{"a\"\n":1}])", "[]", false, R"(sets differ: got [Object {"a\"\n": Number(1)}], expected [])"},
  });
}

// The difference may equal the tolerance: 3 against 3.5 passes with 0.5. With the default,
// 0.1000005 is off by 0.0000005 and passes, while 0.1000011 is off by 0.0000011 and fails. At -1
// even a difference of 0 is too large.
TEST(ApproxChecker, AbsoluteTolerance) {
  run_rows({
      {"approx", {}, "0.1000005", "0.1", true, ""},
      {"approx", {}, "0.1000011", "0.1", false,
       "expected 0.1 \u00B1 0.000001, got 0.1000011 (diff: 0.0000010999999999899979)"},
      {"approx", 0.0, "2", "2.0", true, ""},
      {"approx", 0.0, "2.0000000000000004", "2", false,
       "expected 2 \u00B1 0, got 2.0000000000000004 (diff: 0.0000000000000004440892098500626)"},
      {"approx", 0.5, "3", "3.5", true, ""},
      {"approx", 0.5, "-3", "-2.4", false, "expected -2.4 \u00B1 0.5, got -3 (diff: 0.6000000000000001)"},
      // The tolerance is used as given: a negative one fails everything.
      {"approx", -1.0, "1", "1", false, "expected 1 \u00B1 -1, got 1 (diff: 0)"},
      {"approx", {}, R"("x")", "1", false, R"(approx checker requires numeric values, got "x" and 1)"},
      {"approx", {}, "1", "null", false, "approx checker requires numeric values, got 1 and null"},
      {"approx", {}, "true", "[1.5]", false, "approx checker requires numeric values, got true and [1.5]"},
  });
}

// Neighbours are compared pair by pair and equal ones are in order. Two numbers compare by value
// and two strings by bytes; other pairs compare as texts, so 2 before "10" fails because `2` sorts
// after `1`, and 10 before "9" passes. Likewise null before 1 fails, as `n` sorts after `1`.
TEST(SortedChecker, NonDecreasingOrder) {
  // Shared by the failing rows on arrays; the message doesn't say which pair is out of order.
  const std::string not_sorted = "array is not sorted";
  run_rows({
      {"sorted", {}, "[]", "null", true, ""},
      {"sorted", {}, "[7]", "null", true, ""},
      {"sorted", {}, "[1,1,2]", "null", true, ""},
      {"sorted", {}, "[1,2.5,3]", "null", true, ""},
      {"sorted", {}, "[9,10]", "null", true, ""},       // numeric, not textual
      {"sorted", {}, "[-1,-0.5]", "null", true, ""},    // numeric, not textual
      {"sorted", {}, "[3,2]", "null", false, not_sorted},
      {"sorted", {}, "[1,3,2]", "null", false, not_sorted},
      {"sorted", {}, R"(["b","a"])", "null", false, not_sorted},
      {"sorted", {}, R"(["a","a","b"])", "null", true, ""},
      {"sorted", {}, R"(["ab","abc"])", "null", true, ""},
      {"sorted", {}, R"(["abc","ab"])", "null", false, not_sorted},
      {"sorted", {}, R"(["Z","a"])", "null", true, ""},
      {"sorted", {}, R"(["z","\u00e9"])", "null", true, ""},  // bytes compare unsigned
      {"sorted", {}, R"(["\u00e9","z"])", "null", false, not_sorted},
      // Mixed pairs compare plain texts.
      {"sorted", {}, R"([2,"10"])", "null", false, not_sorted},
      {"sorted", {}, R"([10,"9"])", "null", true, ""},
      {"sorted", {}, R"([null,1])", "null", false, not_sorted},
      {"sorted", {}, R"([[1],[0]])", "null", false, not_sorted},
      {"sorted", {}, R"([false,true])", "null", true, ""},
      // The expected value is not looked at.
      {"sorted", {}, "[1,2]", "[2,1]", true, ""},
      {"sorted", {}, R"("abc")", "null", false, R"(expected array, got "abc")"},
      {"sorted", {}, R"({"a":[1]})", "[1]", false, R"(expected array, got {"a":[1]})"},
  });
}

// A string is searched as it stands and another value as its JSON text. So `["x"]` contains both
// `x` and the whole `["x"]`, null is found as the word `null`, and 4.0 keeps its `.0`. An empty
// expected text is found in the row that tries it; case and the number of blanks matter.
TEST(ContainsChecker, SubstringOfPlainTexts) {
  run_rows({
      {"contains", {}, R"("Total: 42")", "42", true, ""},
      {"contains", {}, R"("Total: 42")", R"("")", true, ""},
      {"contains", {}, R"(["x"])", R"("x")", true, ""},
      {"contains", {}, R"(["x"])", R"("[\"x\"]")", true, ""},
      {"contains", {}, "null", R"("null")", true, ""},
      {"contains", {}, R"("abc")", R"("B")", false, "output does not contain 'B'"},
      {"contains", {}, R"("abc")", "4.0", false, "output does not contain '4.0'"},
      {"contains", {}, R"("x")", "null", false, "output does not contain 'null'"},
      {"contains", {}, R"("a b")", R"("a  b")", false, "output does not contain 'a  b'"},
  });
}

// The cast gives null when the object is of another class. The pointer is only compared with null
// while the temporary checker still lives, so it isn't kept.
TEST(ResolveBuiltin, EachCheckerMakesItsClass) {
  EXPECT_NE(dynamic_cast<ExactChecker*>(resolve_builtin(BuiltinChecker::kExact, {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<TextChecker*>(resolve_builtin(BuiltinChecker::kText, {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<SetEqChecker*>(resolve_builtin(BuiltinChecker::kSetEq, {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<ApproxChecker*>(resolve_builtin(BuiltinChecker::kApprox, 0.5).get()), nullptr);
  EXPECT_NE(dynamic_cast<SortedChecker*>(resolve_builtin(BuiltinChecker::kSorted, {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<ContainsChecker*>(resolve_builtin(BuiltinChecker::kContains, {}).get()), nullptr);
}

// The same pair with the same tolerance: exact ignores the 10 and fails, approx finds a difference
// of 1 and passes.
TEST(ResolveBuiltin, ToleranceMattersOnlyForApprox) {
  run_rows({
      {"exact", 10.0, "2", "3", false, "expected 3, got 2"},
      {"approx", 10.0, "2", "3", true, ""},
  });
}

}  // namespace
}  // namespace tf
