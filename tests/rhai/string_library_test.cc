// String and character functions: character positions, in-place
// functions that return (), splitting and padding.

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Positions and len() count characters while `bytes` counts UTF-8 bytes, so "héllo" gives 5 + 6 =
// 11. A negative start counts back from the end, and one that falls before the text is clamped to
// 0: sub_string(-10, 2) on "Hello" gives "He". Inside an array a string is displayed in quotes and
// a character bare, which is how to_chars() is told apart from a split into strings.
TEST(RhaiStringLibrary, ReadOnlyFunctions) {
  check_cases({
      {"\"héllo\".len() + \"héllo\".bytes", "i64|11"},
      {"\"Hello\".sub_string(-2)", "string|lo"},
      {"\"Hello\".sub_string(10)", "string|"},
      {"\"Hello\".sub_string(-10, 2)", "string|He"},
      {"\"Hello\".sub_string(1, 0)", "string|"},
      {"\"héllo\".index_of('l')", "i64|2"},
      {"\"abcabc\".index_of(\"c\", -2)", "i64|5"},
      {"\"abc\".index_of(\"z\")", "i64|-1"},
      {"\"ab\".starts_with('a') && \"ab\".ends_with(\"b\")", "bool|true"},
      {"\"  lead\".split()", "array|[\"lead\"]"},
      {"\"a,b,c\".split(',', 0)", "array|[\"a,b,c\"]"},
      {"\"abc\".split(1)", "array|[\"a\", \"bc\"]"},
      {"\"a.b.c\".split_rev(\".\", 2)", "array|[\"c\", \"a.b\"]"},
      {"\"ab\".to_chars()", "array|[a, b]"},
      {"\"abc\".get(-1)", "char|c"},
      {"\"Straße\".to_upper()", "string|STRASSE"},
      {"\"ÉCOLE\".to_lower()", "string|école"},
      {"'a'.to_upper()", "char|A"},
      {"\"abc\".chars().len()", "ERR Function not found: len (range) (line 1, position 15)"},
  });
}

// The call itself yields (), so these scripts end in `s` to show what became of the string. An
// array literal such as [s.pop(), s] is evaluated left to right and so shows the shortened text.
// Writing past the end with set(9, 'q') changes nothing.
TEST(RhaiStringLibrary, InPlaceFunctionsReturnUnit) {
  check_cases({
      {"\"  x \".trim()", "()|"},
      {"let s = \"\\t x \\n\"; s.trim(); s", "string|x"},
      {"let s = \"x\"; s.pad(3, \"ab\"); s", "string|xab"},
      {"let s = \"xyz\"; s.pad(2, '-'); s", "string|xyz"},
      {"let s = \"hello\"; s.truncate(2); s", "string|he"},
      {"let s = \"hello\"; s.crop(1, 3); s", "string|ell"},
      {"let s = \"hello\"; s.crop(1..=2); s", "string|el"},
      {"let s = \"banana\"; s.remove(\"an\"); s", "string|ba"},
      {"let s = \"abc\"; s.replace('b', \"XY\"); s", "string|aXYc"},
      {"let s = \"abc\"; s.make_upper(); s", "string|ABC"},
      {"let s = \"abc\"; s.set(-1, 'z'); s.set(9, 'q'); s", "string|abz"},
      {"let s = \"abc\"; [s.pop(), s]", "array|[c, \"ab\"]"},
      {"let s = \"abcd\"; [s.pop(2), s]", "array|[\"cd\", \"ab\"]"},
      {"let s = \"\"; s.pop()", "()|"},
      {"let s = \"a\"; s.append(1); s.append([2]); s", "string|a1[2]"},
      {"let s = \"abc\"; s.clear(); s.len()", "i64|0"},
  });
}

}  // namespace
}  // namespace tf::rhai
