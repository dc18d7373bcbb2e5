// The lexer: token kinds, positions in characters, negative literals,
// number and string forms, and the errors it turns into tokens.

#include "rhai/lexer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tf::rhai {
namespace {

// Scans short pieces of script text and checks the tokens that come out. A helper drains a lexer
// into a vector, and the tests index into that vector by token order, so inserting a token in an
// input shifts the indexes after it. Errors arrive as ordinary tokens whose text is the message,
// which lets the same indexing check both good and bad input.
std::vector<Token> lex(const std::string& text) {
  Lexer lexer(text);
  std::vector<Token> out;
  while (true) {
    Token t = lexer.next();
    // An error ends the scan just as end of input does. The final token is pushed before
    // returning, so the result is never empty and t[0] can be read for any text.
    bool end = t.kind == Tok::kEof || t.kind == Tok::kLexError;
    out.push_back(std::move(t));
    if (end) return out;
  }
}

TEST(RhaiLexer, PositionsCountCharactersAndLines) {
  auto t = lex("é = 1");
  ASSERT_EQ(t[0].kind, Tok::kLexError);
  EXPECT_EQ(t[0].text, "Unexpected 'é'");
  t = lex("let\tx =\n  \"é\" + y");
  // A tab advances the column by one: `let` takes 1 to 3, the tab 4, and x is at 5.
  EXPECT_EQ(t[1].pos.col, 5);
  EXPECT_EQ(t[3].pos.line, 2);
  EXPECT_EQ(t[3].pos.col, 3);
  EXPECT_EQ(t[5].pos.col, 9);  // `y`: the é counts as one column
}

TEST(RhaiLexer, MinusBeforeADigitIsPartOfTheLiteralOnlyWhereAnOperandStarts) {
  auto t = lex("x -1");
  EXPECT_EQ(t[1].kind, Tok::kMinus);
  // After `(`, `[` or `*` an operand must follow, so the minus joins the number. Each negative
  // literal is one token, which puts -4 at index 9.
  t = lex("(-1, [-2], 3 * -4)");
  EXPECT_EQ(t[1].kind, Tok::kInt);
  EXPECT_EQ(t[1].int_value, -1);
  EXPECT_EQ(t[4].int_value, -2);
  EXPECT_EQ(t[9].int_value, -4);
  // The sign has to be part of the literal here: without it the magnitude is one above INT64_MAX
  // and becomes a float, as in the last row of Numbers.
  t = lex("-9223372036854775808");
  EXPECT_EQ(t[0].kind, Tok::kInt);
  EXPECT_EQ(t[0].int_value, INT64_MIN);
}

TEST(RhaiLexer, Numbers) {
  struct Row {
    const char* text;
    Tok kind;
    double value;
  };
  const Row rows[] = {
      {"0x1F", Tok::kInt, 31}, {"0o17", Tok::kInt, 15},       {"0B101", Tok::kInt, 5},      {"1_000", Tok::kInt, 1000},
      {"1.5", Tok::kFloat, 1.5}, {"1e3", Tok::kFloat, 1000},   {"1.5e-3", Tok::kFloat, 0.0015}, {"2. + 1", Tok::kFloat, 2},
      {"9223372036854775808", Tok::kFloat, 9223372036854775808.0},
  };
  for (const Row& r : rows) {
    auto t = lex(r.text);
    ASSERT_EQ(t[0].kind, r.kind) << r.text;
    EXPECT_EQ(r.kind == Tok::kInt ? static_cast<double>(t[0].int_value) : t[0].float_value, r.value) << r.text;
  }
  // Hex digits fill the 64-bit pattern, so sixteen F digits read as -1. A value needing a 65th bit
  // is an error and does not fall back to float.
  EXPECT_EQ(lex("0xFFFFFFFFFFFFFFFF")[0].int_value, -1);
  EXPECT_EQ(lex("0x")[0].text, "Invalid number: ''");
  EXPECT_EQ(lex("0x1_0000_0000_0000_0000")[0].kind, Tok::kLexError);
  // `1.e3` is the property e3 of 1; `1e` is 1 followed by the name e.
  auto t = lex("1.e3");
  EXPECT_EQ(t[1].kind, Tok::kDot);
  t = lex("1e");
  EXPECT_EQ(t[1].kind, Tok::kIdent);
}

TEST(RhaiLexer, StringsAndCharacters) {
  struct Row {
    const char* text;
    const char* value;
  };
  const Row rows[] = {
      {R"("a\tb\n")", "a\tb\n"}, {R"("\x41\u00e9\U0001F600")", "Aé😀"}, {R"("a""b")", "a\"b"},
      {"\"ab\\\n   cd\"", "ab  cd"},  // continuation keeps spaces beyond the quote's column
      {"`a\\nb`", "a\\nb"},       {"`x``y`", "x`y"},       {"#\"raw \\n\"#", "raw \\n"}, {"##\"a\"#b\"##", "a\"#b"},
  };
  for (const Row& r : rows) {
    auto t = lex(r.text);
    ASSERT_EQ(t[0].kind, Tok::kString) << r.text << " " << t[0].text;
    EXPECT_EQ(t[0].text, r.value) << r.text;
  }
  EXPECT_EQ(lex(R"("bad \q")")[0].text, "Invalid escape sequence: '\\q'");
  // The position is that of the character after the backslash: the quote is column 1, the
  // backslash 6 and q 7.
  EXPECT_EQ(lex(R"("bad \q")")[0].pos.col, 7);
  EXPECT_EQ(lex(R"("\u{41}")")[0].text, "Invalid escape sequence: '\\u{'");
  EXPECT_EQ(lex("\"open\n\"")[0].text, "Open string is not terminated");
  EXPECT_EQ(lex("'\\''")[0].char_value, U'\'');
  EXPECT_EQ(lex("'ab'")[0].text, "Invalid character: 'ab'");
}

TEST(RhaiLexer, ReservedWordsAndSymbols) {
  // Reserved words and symbols are tokens of their own kind, not errors, so scanning continues
  // past them and the parser words the complaint.
  EXPECT_EQ(lex("var")[0].kind, Tok::kReserved);
  EXPECT_EQ(lex("@")[0].kind, Tok::kReserved);
  EXPECT_EQ(lex("1 === 2")[1].text, "'===' is not a valid operator. This is not JavaScript! Should it be '=='?");
  EXPECT_EQ(lex("x->y")[1].text, "'->' is not a valid symbol. This is not C or C++!");
  EXPECT_EQ(lex("_1")[0].text, "Variable name is not proper: '_1'");
  EXPECT_EQ(lex("_")[0].kind, Tok::kUnderscore);
  EXPECT_EQ(lex("a !in b")[1].kind, Tok::kNotIn);
  // `!in` needs a word boundary after it; otherwise this would split into `!in` and `side`.
  EXPECT_EQ(lex("!inside")[0].kind, Tok::kBang);
  EXPECT_EQ(lex("/* a /* b */ c */ 1")[0].kind, Tok::kInt);
  EXPECT_EQ(lex("/* never closed")[0].kind, Tok::kEof);
}

}  // namespace
}  // namespace tf::rhai
