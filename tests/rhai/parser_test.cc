// The parser: Rhai's syntax errors with positions, statement separators,
// nesting limits.

#include "rhai/parser.h"

#include <string>

#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// Runs whole scripts and checks how the parser accepts, separates and bounds them. Broken scripts
// must give an exact message and position, valid ones a type and value. Lexer errors pass through
// the same route and come out as syntax errors, so these rows also cover how the two stages join.
// The nesting tests build their scripts by repetition and call the runner directly, since only the
// start of the message matters there.
TEST(RhaiParser, SyntaxErrorsReadAsInRhai) {
  // When input runs out, the position is one past the last character: `let x = 1 +` has 11
  // characters and reports 12. Otherwise it is usually the offending token, but an assignment to a
  // compound expression points at its operator, the `+` in column 25. Literals of an impossible
  // type, such as a string as an if condition, are refused while parsing. Keywords can be map keys
  // only when quoted, and not names after a dot.
  check_cases({
      {"let x = 1 +", "ERR Syntax error: Script is incomplete (line 1, position 12)"},
      {"(1 + 2", "ERR Syntax error: Expecting ')' for a matching ( in this expression (line 1, position 7)"},
      {"#{a: 1", "ERR Syntax error: Expecting '}' to end this object map literal (line 1, position 7)"},
      {"foo(1, 2", "ERR Syntax error: Expecting ')' to close the arguments list of this function call 'foo' (line 1, position 9)"},
      {"abs(1 2)", "ERR Syntax error: Expecting ',' to separate the arguments to function call 'abs' (line 1, position 7)"},
      {"{", "ERR Syntax error: Expecting '}' to terminate this block (line 1, position 2)"},
      {"if x", "ERR Syntax error: Expecting '{' to start a statement block (line 1, position 5)"},
      {"let = 5", "ERR Syntax error: Expecting name of a variable (line 1, position 5)"},
      {"a.", "ERR Syntax error: Expecting name of a property (line 1, position 3)"},
      {"for x [1] {}", "ERR Syntax error: Expecting 'in' after the iteration variable (line 1, position 7)"},
      {"while { }", "ERR Syntax error: Expecting a boolean expression (line 1, position 7)"},
      {"if \"s\" { }", "ERR Syntax error: Expecting a boolean expression, not a string (line 1, position 4)"},
      {"true && [1]", "ERR Syntax error: Expecting a boolean expression, not an array (line 1, position 9)"},
      {"for x in 1.5 { }", "ERR Syntax error: Expecting an iterable value, not a floating-point number (line 1, position 10)"},
      {"do { } 1", "ERR Syntax error: Expecting 'while' for the do statement (line 1, position 8)"},
      {"|x x + 1", "ERR Syntax error: Expecting ',' to separate the parameters of anonymous function (line 1, position 4)"},
      {"fn f(x)", "ERR Syntax error: Expecting body statement block for function f (line 1, position 8)"},
      {"fn (x) {}", "ERR Syntax error: Expecting function name in function declaration (line 1, position 4)"},
      {"let var = 1", "ERR Syntax error: 'var' is a reserved keyword (line 1, position 5)"},
      {"let print = 1", "ERR Syntax error: 'print' is a reserved keyword (line 1, position 5)"},
      {"x++", "ERR Syntax error: Unknown operator: '++' (line 1, position 2)"},
      {"1 ~ 2", "ERR Syntax error: Unknown operator: '~' (line 1, position 3)"},
      {"x->y", "ERR Syntax error: '->' is not a valid symbol. This is not C or C++! (line 1, position 2)"},
      {"1 = 2", "ERR Syntax error: Cannot assign to a constant value (line 1, position 1)"},
      {"let a = 1; let b = 2; a + b = 1", "ERR Syntax error: Expression cannot be assigned to (line 1, position 25)"},
      {"const X = 1; X += 2", "ERR Syntax error: Cannot assign to constant X (line 1, position 14)"},
      {".5", "ERR Syntax error: Unexpected '.' (line 1, position 1)"},
      {"let x = else", "ERR Syntax error: Unexpected 'else' (line 1, position 9)"},
      {"let café = 1", "ERR Syntax error: Unexpected 'é' (line 1, position 8)"},
      {"#{if: 1}", "ERR Syntax error: Expecting '}' to end this object map literal (line 1, position 3)"},
      {"#{\"if\": 1}.if", "ERR Syntax error: Expecting name of a property (line 1, position 12)"},
      {"`a ${ 1 + } b`", "ERR Syntax error: Unexpected '}' (line 1, position 11)"},
      {"fn f(a, a) {}", "ERR Syntax error: Duplicated parameter a for function f (line 1, position 9)"},
  });
}

TEST(RhaiParser, SemicolonsSeparateStatements) {
  // A statement that ends in its own block needs no semicolon, but a `let` whose value is a
  // closure does, even though it also ends in a brace, and so does do-while, which ends in an
  // expression. Newlines never separate: `x` and `+ 1` on the next line add up to 2. An
  // interpolation holds full statements and yields the last value, here 2 * 3 = 6. A newline right
  // after the opening backtick is dropped, but the indentation after it stays.
  check_cases({
      {"let x = 1\nlet y = 2", "ERR Syntax error: Expecting ';' to terminate this statement (line 2, position 1)"},
      {"if true { 1 } 2", "i64|2"},
      {"while false { } 3", "i64|3"},
      {"{ 1 } { 2 }", "i64|2"},
      {"let f = |x| { x }\n1", "ERR Syntax error: Expecting ';' to terminate this statement (line 2, position 1)"},
      {"do { } while false 1", "ERR Syntax error: Expecting ';' to terminate this statement (line 1, position 20)"},
      {"let x = 1; x\n+ 1", "i64|2"},
      {"`a ${ let y = 2; y * 3 } b`", "string|a 6 b"},
      {"`\n  first line`", "string|  first line"},
  });
}

TEST(RhaiParser, NestingIsBoundedLikeRhai) {
  // Wraps mid in n copies of open and close, so "(", "1", ")" and 2 give ((1)). An empty close
  // leaves the nesting unclosed.
  auto nested = [](const std::string& open, const std::string& mid, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += mid;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  EXPECT_EQ(run(nested("(", "1", ")", 31)), "i64|1");
  // The 58 characters end just inside "(line", so the message is fixed but the position where the
  // limit trips is left free.
  EXPECT_EQ(run(nested("(", "1", ")", 32)).substr(0, 58),
            "ERR Syntax error: Expression exceeds maximum complexity (l");
  // Blocks meet the same limit as parentheses: 31 levels evaluate and 32 are refused.
  EXPECT_EQ(run(nested("{ ", "1", " }", 31)), "i64|1");
  EXPECT_EQ(run(nested("{ ", "1", " }", 32)).substr(0, 58),
            "ERR Syntax error: Expression exceeds maximum complexity (l");
  // Function bodies have half the room: 14 nested groups fit, 15 do not.
  EXPECT_EQ(run("fn f() { " + nested("(", "1", ")", 14) + " } f()"), "i64|1");
  EXPECT_EQ(run("fn f() { " + nested("(", "1", ")", 15) + " } f()").substr(0, 58),
            "ERR Syntax error: Expression exceeds maximum complexity (l");
  // The function's own braces are not among the 14 counted here.
  EXPECT_EQ(run("fn f() { " + nested("{ ", "1", " }", 14) + " } f()"), "i64|1");
  EXPECT_EQ(run("fn f() { " + nested("{ ", "1", " }", 15) + " } f()").substr(0, 58),
            "ERR Syntax error: Expression exceeds maximum complexity (l");
  // Deep nesting of every other kind is refused, never a crash.
  for (const char* open : {"[", "-", "!", "#{a:", "|x| ", "if true {", "f(", "`${"}) {
    // With no closers, these inputs would be syntax errors even without a limit. What the loop
    // adds is that run returns at all with 5000 levels open, rather than exhausting the stack by
    // recursion.
    std::string r = run(nested(open, "1", "", 5000));
    // Any syntax error is accepted, because which one comes first depends on the construct.
    EXPECT_TRUE(r.starts_with("ERR Syntax error")) << open << ": " << r.substr(0, 80);
  }
}

}  // namespace
}  // namespace tf::rhai
