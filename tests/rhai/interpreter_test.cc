// The evaluator: statement values, operators, control flow, functions,
// closures, methods, indexing, errors with positions, try/catch, limits.

#include <string>

#include "rhai/interpreter.h"
#include "rhai_test_util.h"

namespace tf::rhai {
namespace {

// `let`, assignments and loops that run to their end give (), while a function definition leaves
// the earlier value alone, so `5; fn f(x) { x }` is 5. An `if` that starts a statement ends at its
// brace, so the `+ 1` after it is not added; after `let a =` the `if` is an expression and 1 + 1
// gives 2. exit ends the whole script even from inside a function.
TEST(RhaiInterpreter, ScriptValueIsTheLastStatementRun) {
  check_cases({
      {"", "()|"},
      {"// only a comment", "()|"},
      {"42;", "i64|42"},
      {"1; 2;", "i64|2"},
      {"5;;", "i64|5"},
      {"let x = 5; x;", "i64|5"},
      {"let x = 5;", "()|"},
      {"let x = 1; x = 5", "()|"},
      {"let a = [1]; a.push(2)", "()|"},
      {"5; fn f(x) { x }", "i64|5"},
      {"fn f(x) { x }", "()|"},
      {"return 7; 8", "i64|7"},
      {"for i in 0..3 { if i == 1 { return i * 10; } } 99", "i64|10"},
      {"return;", "()|"},
      {"let s = 0; for x in [1, 2] { s += x; }", "()|"},
      {"if false { 1 }", "()|"},
      {"let x = if 1 > 2 { \"a\" }; x", "()|"},
      {"if true { 1 } else { 2 } + 1", "i64|1"},
      {"let a = if true { 1 } else { 2 } + 1; a", "i64|2"},
      {"{ let y = 5; y * 2 }", "i64|10"},
      {"{}", "()|"},
      {"exit(3); 4", "i64|3"},
      {"fn f() { exit(9) } f(); 1", "i64|9"},
  });
}

// Integer division truncates toward zero and % takes the sign of its left side. A minus written
// against a number belongs to the literal, so -2 ** 2 is 4 and -2.abs() is 2, while `- 2.abs()`
// negates the result of abs. An integer literal too big for i64 becomes a float. The mixed-base
// sum is 1000000 + 65535 + 15 + 5 = 1065555.
TEST(RhaiInterpreter, ArithmeticFollowsRhaiTypeRules) {
  check_cases({
      {"1 + 2.5", "f64|3.5"},
      {"41.0 + 1", "f64|42.0"},
      {"2 * 1.5", "f64|3.0"},
      {"-7 / 2", "i64|-3"},
      {"7 % -3", "i64|1"},
      {"-7.5 % 2", "f64|-1.5"},
      {"-5.0 / 0", "f64|-inf"},
      {"10 ** -1.0", "f64|0.1"},
      {"2.0 ** 3", "f64|8.0"},
      {"2 ** 0", "i64|1"},
      {"-2 ** 2", "i64|4"},
      {"- 2.abs()", "i64|-2"},
      {"-2.abs()", "i64|2"},
      {"let x = 3; x -1", "i64|2"},
      {"-9223372036854775808", "i64|-9223372036854775808"},
      {"9223372036854775808", "f64|9.223372036854776e18"},
      {"1_000_000 + 0xff_ff + 0o17 + 0b101", "i64|1065555"},
      {"2. + 1", "f64|3.0"},
      {"1e3", "f64|1000.0"},
      {"1.5E+3", "f64|1500.0"},
      {"1 | 2 ^ 3 & 4", "i64|3"},
      {"-16 >> 2", "i64|-4"},
      {"true & false | true", "bool|true"},
      {"let x = 5; x += 2.5; x", "f64|7.5"},
      {"let x = true; x &= false; x", "bool|false"},
  });
}

// A plain `a + b` or `a * b` reports no position. A compound assignment points at its operator,
// and a negation at the minus sign or at `abs`. The double minus in the negation text is the
// operator followed by the negative operand, whose positive counterpart does not fit in an i64.
TEST(RhaiInterpreter, IntegerErrorsCarryPositionsOnlyOnCompoundAssignment) {
  check_cases({
      {"9223372036854775807 + 1", "ERR Addition overflow: 9223372036854775807 + 1"},
      {"let x = 9223372036854775807; x * 2", "ERR Multiplication overflow: 9223372036854775807 * 2"},
      {"let x = 5;\nx /= 0;", "ERR Division by zero: 5 / 0 (line 2, position 3)"},
      {"let x = 5; x %= 0", "ERR Modulo division by zero or overflow: 5 % 0 (line 1, position 14)"},
      {"let x = 2; x **= 63", "ERR Exponential overflow: 2 ** 63 (line 1, position 14)"},
      {"let x = -9223372036854775807 - 1; -x", "ERR Negation overflow: --9223372036854775808 (line 1, position 35)"},
      {"abs(-9223372036854775807 - 1)", "ERR Negation overflow: --9223372036854775808 (line 1, position 1)"},
  });
}

// Values of unrelated types are unequal and unordered, so == and < give false and != gives true.
// Integers and floats compare by value, also inside maps. Floats one step apart, such as 1.0 and
// 1.0000000000000002, do not count as less. Ordering two maps and comparing two function pointers
// are errors, as the last rows show.
TEST(RhaiInterpreter, ComparisonsNeverFailAcrossTypes) {
  check_cases({
      {"1 == \"1\"", "bool|false"},
      {"() == 0", "bool|false"},
      {"1 != \"1\"", "bool|true"},
      {"1 < \"2\"", "bool|false"},
      {"[] == ()", "bool|false"},
      {"[1] == 1", "bool|false"},
      {"'x' > \"hello\"", "bool|true"},
      {"() <= ()", "bool|false"},
      {"#{a: 1} == #{a: 1.0}", "bool|true"},
      {"1e-15 == 0.0", "bool|false"},
      {"1.0 < 1.0000000000000002", "bool|false"},
      {"let n = 0.0 / 0.0; n != 1.0", "bool|false"},
      {"false < true", "bool|true"},
      {"1..=5 == 1..=5", "bool|true"},
      {"#{a: 1} < #{a: 2}", "ERR Function not found: < (map, map) (line 1, position 9)"},
      {"let f = |x| x; f == f", "ERR Function not found: == (Fn, Fn) (line 1, position 18)"},
  });
}

TEST(RhaiInterpreter, StringAndCollectionOperators) {
  check_cases({
      {"\"x\" + [1, 2]", "string|x[1, 2]"},
      {"\"\" + #{a: 1}", "string|#{\"a\": 1}"},
      {"() + \"s\"", "string|s"},
      {"\"abcabc\" - 'b'", "string|acac"},
      {"let s = \"a\"; s += (); s", "string|a"},
      {"let s = \"abc\"; s -= \"b\"; s", "string|ac"},
      {"let c = 'a'; c += 'b'; c", "string|ab"},
      {"[1, 2] + 3", "ERR Function not found: + (array, i64) (line 1, position 8)"},
      {"let a = [1]; a += [2, 3]; a", "array|[1, 2, 3]"},
      {"let m = #{a: 1}; m.b += 5", "ERR Function not found: + ((), i64) (line 1, position 22)"},
      {"0.0..1.0", "ERR Function not found: .. (f64, f64) (line 1, position 4)"},
      {"2 in [1.0, 2.0]", "bool|true"},
      {"'b' in \"abc\"", "bool|true"},
      {"5 in 1..5", "bool|false"},
      {"5 !in 1..5", "bool|true"},
      {"1 in \"123\"", "ERR Function not found: contains (&str | ImmutableString | String, i64) (line 1, position 3)"},
      {"1 in #{x: 1}", "ERR Function not found: contains (map, i64) (line 1, position 3)"},
      {"false ?? 1", "bool|false"},
      {"let x = (); x ?? 1 < 3", "bool|true"},
      {"let x = (); x?.foo.bar", "()|"},
      {"fn f(x) { let v = x ?? return \"none\"; v * 2 } [f(()), f(4)]", "array|[\"none\", 8]"},
      {"let s = 0; for x in [1, (), 2] { s += x ?? continue; } s", "i64|3"},
      {"let x = (); x ?? throw \"missing\"", "ERR Runtime error: missing (line 1, position 18)"},
  });
}

// Numbers and strings have no truth value, so a condition that is not a bool is an error rather
// than a guess. `||` stops at a true left side, which keeps the division by zero from running. A
// do loop tests after its body, so `while c < 0` still lets the body run once.
TEST(RhaiInterpreter, BooleanContextsRequireBool) {
  check_cases({
      {"let x = 1; while x { }", "ERR Data type incorrect: i64 (expecting bool) (line 1, position 18)"},
      {"let x = 1; x && false", "ERR Data type incorrect: i64 (expecting bool) (line 1, position 12)"},
      {"let x = \"s\"; !x", "ERR Function not found: ! (&str | ImmutableString | String) (line 1, position 14)"},
      {"let t = true; if t = 1 { }", "ERR Syntax error: Possibly a typo of '=='? (line 1, position 20)"},
      {"true || (1 / 0 == 0)", "bool|true"},
      {"let c = 0; do { c += 1; } until c >= 3; c", "i64|3"},
      {"let c = 0; do { c += 1; } while c < 0; c", "i64|1"},
  });
}

// A `for` loop walks the array as it was at the start, so pushes to `a` inside the loop add two
// elements and no more rounds. The loop variable hides an outer one of the same name and is gone
// afterwards. A range whose step leads away from its end is empty, but a zero step is an error.
// chars(1, 3) takes a start and a count. `break` gives the loop its value, here 4 * 10.
TEST(RhaiInterpreter, LoopsAndTheirValues) {
  check_cases({
      {"let i = 0; let r = loop { i += 1; if i > 3 { break i * 10; } }; r", "i64|40"},
      {"let s = 0; for i in 0..10 { if i % 2 == 0 { continue; } s += i; } s", "i64|25"},
      {"let a = [1, 2]; for x in a { a.push(x); } a", "array|[1, 2, 1, 2]"},
      {"let s = \"\"; for c in \"héllo\" { s = c + s; } s", "string|olléh"},
      {"let a = []; for i in range(10, 0, -3) { a.push(i) } a", "array|[10, 7, 4, 1]"},
      {"let a = []; for i in range(0, 10, -1) { a.push(i) } a", "array|[]"},
      {"for i in range(0, 10, 0) { }", "ERR step value cannot be zero\nin call to function 'range' (line 1, position 10)"},
      {"let a = []; for i in 5..=3 { a.push(i) } a", "array|[]"},
      {"let a = []; for c in \"hello\".chars(1, 3) { a.push(c) } a", "array|[e, l, l]"},
      {"let a = []; for (x, i) in \"ab\" { a.push(i) } a", "array|[0, 1]"},
      {"let x = 7; for x in [1] { } x", "i64|7"},
      {"for x in [1] { } x", "ERR Variable not found: x (line 1, position 18)"},
      {"let n = 5; for x in n { print(x) }", "ERR For loop expects iterable type (line 1, position 21)"},
      {"let i = 0; while i < 3 { let j = i; i += 1; } i", "i64|3"},
  });
}

// Single-value cases match by type as well as value: 5.0 does not match 5, nor 'a' match "a".
// Range cases accept floats, so 5.0 falls into 0..10. When a guard is false, a later case with the
// same value still gets its turn. The default has to come last and single numbers have to precede
// ranges, both checked while parsing.
TEST(RhaiInterpreter, SwitchMatchesExactlyThenRanges) {
  check_cases({
      {"switch 5.0 { 5 => \"int\", _ => \"other\" }", "string|other"},
      {"switch 'a' { \"a\" => 1, _ => 2 }", "i64|2"},
      {"switch 5.0 { 0..10 => \"in\", _ => \"out\" }", "string|in"},
      {"switch 3 { 2 | 3 => \"two or three\", _ => \"x\" }", "string|two or three"},
      {"let f = false; switch 4 { 4 if f => \"guarded\", 4 => \"plain\" }", "string|plain"},
      {"let r = switch [1, 2] { [1, 2] => \"pair\", _ => \"no\" }; r", "string|pair"},
      {"switch () { () => \"unit\" }", "string|unit"},
      {"switch 1 { _ => 0, 1 => 1 }", "ERR Syntax error: Default switch case must be the last (line 1, position 12)"},
      {"let x = 1; switch 1 { x => 0 }", "ERR Syntax error: Expecting a literal expression (line 1, position 23)"},
      {"switch 1 { 1..3 => 0, 4 => 1 }", "ERR Syntax error: Numeric switch case cannot follow a range case (line 1, position 23)"},
      {"switch 1 { 1 => 0 2 => 1 }", "ERR Syntax error: Expecting ',' to separate the items in this switch block (line 1, position 19)"},
  });
}

// A function sees its parameters and its own variables, not those of the script. Functions are
// told apart by name and parameter count, so f() and f(x) can live together, and a script's own
// `abs` wins over the built-in one. `1.f(2)` does not reach f(a, b), because the object is passed
// as `this` and not as a parameter. Errors list the calls from the innermost outward, each with
// the place of the call.
TEST(RhaiInterpreter, FunctionsSeeOnlyTheirOwnScope) {
  check_cases({
      {"let y = 1; fn f(a) { a + y } f(1)",
       "ERR Variable not found: y (line 1, position 26)\nin call to function 'f' (line 1, position 30)"},
      {"let f = 5; fn f(x) { x + 1 } f(1)", "i64|2"},
      {"fn f() { 1 } fn f(x) { 2 } f() + f(0)", "i64|3"},
      {"fn f(x) { x } fn f(y) { y }", "ERR Syntax error: Function f with 1 parameter already exists (line 1, position 15)"},
      {"fn f() {} fn f() {}", "ERR Syntax error: Function f with no parameters already exists (line 1, position 11)"},
      {"fn abs(x) { 99 } abs(-1)", "i64|99"},
      {"fn print(x) { }", "ERR Syntax error: 'print' is a reserved keyword (line 1, position 4)"},
      {"fn f(a, b) { a + b } 1.f(2)", "ERR Function not found: f (i64, i64) (line 1, position 24)"},
      {"fn sq(x) { x * x } let f = sq; f.call(4)", "i64|16"},
      {"fn sq(x) { x * x } [1, 2].map(\"sq\")", "array|[1, 4]"},
      {"fn f(a) { g(a) } fn g(b) { b.len() } f(1)",
       "ERR Function not found: len (i64) (line 1, position 30)\nin call to function 'g' (line 1, position 11)\nin call to function 'f' (line 1, position 38)"},
      {"fn f(x,) { x } f(1,)", "i64|1"},
      {"fn f() { let a = 1; } f()", "()|"},
      {"fn f() { if true { return 1; } 2 } f()", "i64|1"},
  });
}

// A closure stored in a map runs as a method with `this` bound to the map, so inc(5) turns v from
// 1 into 6. If the property is not a function, as in #{len: 5}, the built-in method is called and
// len() counts one entry. push(a, 2) changes the variable, but push(m.a, 2) works on a copy.
// Constants refuse some built-ins that merely read, such as get, while a script function receives
// a copy: C.inc() gives 2 and C stays 1.
TEST(RhaiInterpreter, MethodsBindThisToTheObject) {
  check_cases({
      {"let m = #{v: 1, inc: |d| this.v += d}; m.inc(5); m.v", "i64|6"},
      {"#{len: || 42}.len()", "i64|42"},
      {"let m = #{len: 5}; m.len()", "i64|1"},
      {"fn inc() { this += 1; } let a = 5; a.inc(); a", "i64|6"},
      {"fn push2() { this.push(2); } let m = #{a: [1]}; m.a.push2(); m", "map|#{\"a\": [1, 2]}"},
      {"let a = [1]; push(a, 2); a", "array|[1, 2]"},
      {"let m = #{a: [1]}; push(m.a, 2); m.a", "array|[1]"},
      {"let m = #{a: #{b: [1]}}; m.a.b.push(3); m", "map|#{\"a\": #{\"b\": [1, 3]}}"},
      {"let a = [[1], [2]]; a[1].push(9); a", "array|[[1], [2, 9]]"},
      {"let a = [3, 1, 2]; let b = a; b.sort(); [a, b]", "array|[[3, 1, 2], [1, 2, 3]]"},
      {"const A = [1, 2]; A[0] = 5;", "ERR Cannot modify constant A (line 1, position 19)"},
      {"const A = [3, 1]; A.len() + A.filter(|x| x > 1).len()", "i64|3"},
      {"const A = [1]; A.get(0)", "ERR Non-pure method 'get' cannot be called on constant (line 1, position 18)"},
      {"const S = \" a \"; S.trim()", "ERR Non-pure method 'trim' cannot be called on constant (line 1, position 20)"},
      {"const S = \"abc\"; S.to_upper()", "string|ABC"},
      {"const M = #{a: 1}; M.a = 5;", "ERR Cannot modify constant M (line 1, position 20)"},
      {"fn inc() { this += 1; this } const C = 1; [C.inc(), C]", "array|[2, 1]"},
      {"let x = 5; x.type_of()", "string|i64"},
      {"5.call()", "ERR Data type incorrect: i64 (expecting Fn) (line 1, position 3)"},
      {"\"x\".print()", "ERR Syntax error: 'print' is a reserved keyword (line 1, position 5)"},
  });
}

// Capturing makes the variable shared between the script and the closure. The loop variable is one
// variable for all rounds, so the three closures see its last value 2; `let j = i` makes a new one
// each round and gives 0, 1, 2. Capture happens when the closure is created, so an unknown name
// fails there, even if the closure is never called. With k = 10 the nested closures give 1 + 2 *
// 10 = 21. A variable holding a closure needs .call, because f(1) looks for a function named f.
TEST(RhaiInterpreter, ClosuresCaptureVariablesByReference) {
  check_cases({
      {"let x = 1; let f = || { x = 5; }; f.call(); x", "i64|5"},
      {"let f = |x| x + zz; 5", "ERR Variable not found: zz (line 1, position 17)"},
      {"let fs = []; for i in 0..3 { fs.push(|| i) } fs.map(|f| f.call())", "array|[2, 2, 2]"},
      {"let fs = []; for i in 0..3 { let j = i; fs.push(|| j) } fs.map(|f| f.call())", "array|[0, 1, 2]"},
      {"let x = 1; let f = || x; is_shared(x)", "bool|true"},
      {"let x = 1; is_shared(x)", "bool|false"},
      {"let add = |a, b| a + b; add.curry(2).call(3)", "i64|5"},
      {"let add = |a, b| a + b; call(curry(add, 2), 3)", "i64|5"},
      {"let make = |n| |x| x + n * k; let k = 10; make.call(2)",
       "ERR Variable not found: k (line 1, position 28)"},
      {"let k = 10; let make = |n| |x| x + n * k; make.call(2).call(1)", "i64|21"},
            {"let f = |x| x + 1; f(1)", "ERR Function not found: f (i64) (line 1, position 20)"},
      {"Fn(\"abs\").call(-3)", "i64|3"},
      {"Fn(\"abs\").name", "string|abs"},
      {"let f = |x| x; f.to_string().sub_string(0, 8)", "string|Fn(anon$"},
      {"call(|x| x * 2, 4)", "i64|8"},
      {"let f = |x| { if x > 0 { return 1; } 0 }; f.call(5)", "i64|1"},
      {"[1].map(|x| { for y in [1] { break; } x })", "array|[1]"},
      {"[1].map(|x| { break; })", "ERR Syntax error: Break statement should only be used inside a loop (line 1, position 15)"},
  });
}

// The generated name is skipped, and position 25 is the word `call`, not the closure's definition.
TEST(RhaiInterpreter, ClosureArityMismatchNamesTheClosure) {
  std::string r = run("let f = |x, y| x + y; f.call(1)");
  EXPECT_TRUE(r.starts_with("ERR Function not found: anon$")) << r;
  EXPECT_TRUE(r.ends_with(" (i64) (line 1, position 25)")) << r;
}

// An error inside a callback run by a built-in keeps its own position and gets a second line with
// the place of the method. The undefined_v script fails while the closure is being created, so it
// has no such line. filter hands the element to the parameter x, which leaves `this` unbound.
// Without a starting value reduce begins with (), so the first step is () + 1.
TEST(RhaiInterpreter, CallbackErrorsAreWrappedAtTheCallSite) {
  check_cases({
      {"[1, 2, 3].filter(|x| this > 1)",
       "ERR 'this' not bound (line 1, position 22)\nin closure call (line 1, position 11)"},
      {"[1].map(|x| foo(x))",
       "ERR Function not found: foo (i64) (line 1, position 13)\nin closure call (line 1, position 5)"},
      {"let f = |x| undefined_v; f.call(1)", "ERR Variable not found: undefined_v (line 1, position 13)"},
      {"[1, 2, 3].reduce(|acc, x| acc + x)", "ERR Function not found: + ((), i64) (line 1, position 31)\nin closure call (line 1, position 11)"},
  });
}

// Strings are indexed by character, not by byte, so s[1] replaces the whole é. Integers are
// indexed by bit: 5 is binary 101, so 5[0] is true; setting bit 1 of 0 gives 2 and setting bit 3
// gives 8. A missing map property reads as (), and the error comes one step later, at `.b`.
// Negative indexes count from the end. Writing one past the end is an error and does not extend
// the array.
TEST(RhaiInterpreter, IndexingAndProperties) {
  check_cases({
      {"[][0]", "ERR Array index 0 out of bounds: array is empty (line 1, position 4)"},
      {"[1, 2, 3][-3]", "i64|1"},
      {"\"\"[0]", "ERR String index 0 out of bounds: string is empty (line 1, position 4)"},
      {"\"a\"[1]", "ERR String index 1 out of bounds: only 1 character in string (line 1, position 5)"},
      {"\"abcdef\"[1..3]", "string|bc"},
      {"\"abcdef\"[1..=3]", "string|bcd"},
      {"\"abcdef\"[2..]", "string|cdef"},
      {"(5..).to_string()", "string|5.."},
      {"[1][\"x\"]", "ERR Data type incorrect: string (expecting i64) (line 1, position 5)"},
      {"\"ab\"[1.5]", "ERR Data type incorrect: f64 (expecting i64) (line 1, position 6)"},
      {"let x = (); x[0]", "ERR Indexer unavailable: () [i64] (line 1, position 14)"},
      {"true[0]", "ERR Indexer unavailable: bool [i64] (line 1, position 5)"},
      {"5[0]", "bool|true"},
      {"let m = #{}; m.a.b", "ERR Unknown property 'b' - a getter is not registered for type '()' (line 1, position 18)"},
      {"let m = #{}; m?.a?.b", "()|"},
      {"let a = [1, 2]; a[2] = 5;", "ERR Array index 2 out of bounds: only 2 elements in array (line 1, position 19)"},
      {"let s = \"abc\"; s[0] = \"xy\";", "ERR Data type incorrect: string (expecting char) (line 1, position 18)"},
      {"let s = \"héllo\"; s[1] = 'e'; s", "string|hello"},
      {"let m = #{a: [1, #{b: 2}]}; m.a[1].b = 9; m.a[1].b += 1; m", "map|#{\"a\": [1, #{\"b\": 10}]}"},
      {"let a = [0, 0]; a[0][1] = true; a", "array|[2, 0]"},
      {"let x = 0; x[3] = true; x", "i64|8"},
      {"\"abc\".len", "i64|3"},
      {"(2.5).floor", "f64|2.0"},
      {"7.is_odd", "bool|true"},
      {"(1..5).start + (1..5).end", "i64|6"},
      {"\"abc\".foo", "ERR Unknown property 'foo' - a getter is not registered for type 'string' (line 1, position 7)"},
  });
}

// catch receives the thrown value itself, or, for errors raised by the engine, a map with keys
// such as `error`, `index` and `variable`. A stack overflow passes through try, so its catch block
// does not run. try is a statement and cannot stand to the right of `let r =`. throw with () or ""
// gives the message without any text after it.
TEST(RhaiInterpreter, ThrowAndCatch) {
  check_cases({
      {"throw ()", "ERR Runtime error (line 1, position 1)"},
      {"throw \"\"", "ERR Runtime error (line 1, position 1)"},
      {"throw 42", "ERR Runtime error: 42 (line 1, position 1)"},
      {"try { throw 5 } catch (e) { e + 1 }", "i64|6"},
      {"try { 1 / 0 } catch (e) { e.error }", "string|ErrorArithmetic"},
      {"try { let a = [1]; a[3] } catch (e) { [e.index, e.length] }", "array|[3, 1]"},
      {"try { undefined_x + 1 } catch (e) { e.variable }", "string|undefined_x"},
      {"try { 1 + \"a\" * 2 } catch (e) { e.function }", "string|* (&str | ImmutableString | String, i64)"},
      {"fn f() { throw \"in f\"; } let r; try { f() } catch (e) { r = e; } r", "string|in f"},
      {"let r; try { let x = 5; throw x; } catch { r = 7; } r", "i64|7"},
      {"let x = 1; try { let y = 2; throw 0; } catch (e) { x + e }", "i64|1"},
      {"fn f(n) { f(n + 1) } try { f(0) } catch { 1 }", "ERR Stack overflow (line 1, position 28)"},
      {"let r = try { 1 } catch { 2 };", "ERR Syntax error: Unexpected 'try' (line 1, position 9)"},
      {"try { 1 }", "ERR Syntax error: Expecting 'catch' for the 'try' statement (line 1, position 10)"},
  });
}

TEST(RhaiInterpreter, HostVariablesAreOrdinaryVariables) {
  // The scripts each start from these values: one row assigns 5 to result, and the later filter
  // row still finds the array [3, 1]. Closures can use host variables, while functions cannot see
  // them. An unknown name in a branch that does not run is no error.
  Variables vars = {{"result", Value(Array{Value(Int{3}), Value(Int{1})})}, {"expected", Value(Int{2})}};
  check_cases(
      {
          {"result.len() == expected", "bool|true"},
          {"result.sort(); result", "array|[1, 3]"},
          {"result = 5; result", "i64|5"},
          {"arr.filter(|x| x < expected)", "ERR Variable not found: arr (line 1, position 1)"},
          {"result.filter(|x| x < expected)", "array|[1]"},
          {"fn f() { result } f()",
           "ERR Variable not found: result (line 1, position 10)\nin call to function 'f' (line 1, position 19)"},
          {"if false { nope } else { 1 }", "i64|1"},
      },
      vars);
}

TEST(RhaiInterpreter, CallDepthIsLimitedTo64) {
  // f(63) nests 64 calls, for n from 63 down to 0, which just fits. f(64) needs 65, and its error
  // is placed at the outermost call, position 51, right after this 50-character definition.
  const std::string f = "fn f(n) { if n == 0 { 0 } else { 1 + f(n - 1) } } ";
  EXPECT_EQ(run(f + "f(63)"), "i64|63");
  EXPECT_EQ(run(f + "f(64)"), "ERR Stack overflow (line 1, position 51)");
  // A built-in running a callback counts as a level, and so does the callback.
  const std::string g = "fn g(n) { if n == 0 { 0 } else { [n].map(|x| g(x - 1))[0] + 1 } } ";
  // Each level of g except the last takes three: g, map and the callback. So g(21) needs 21 * 3 +
  // 1 = 64 and fits, while g(22) needs 67.
  EXPECT_EQ(run(g + "g(21)"), "i64|21");
  EXPECT_EQ(run(g + "g(22)").substr(0, 18), "ERR Stack overflow");
}

TEST(RhaiInterpreter, OperationLimitStopsEndlessScripts) {
  EXPECT_EQ(run("loop { }"), "ERR Too many operations (line 1, position 6)");
  // The default limit still has to leave room for a million plain loop rounds.
  EXPECT_EQ(run("let s = 0; for i in 0..1000000 { s += i } s"), "i64|499999500000");
  EvalOptions small;
  small.max_operations = 1000;
  Engine engine(small);
  EXPECT_EQ(outcome(engine.eval("let i = 0; while true { i += 1; }")), "ERR Too many operations (line 1, position 27)");
  // Work inside a callback counts too, and the error is placed at `map`, not inside the closure.
  EXPECT_EQ(outcome(engine.eval("[1, 2, 3].map(|x| { loop { } })")), "ERR Too many operations (line 1, position 11)");
  // Searching huge strings counts at its worst-case cost.
  EXPECT_EQ(outcome(Engine().eval("let s = \"a\"; s.pad(4000000, 'a'); let t = s.sub_string(0, 2000000) + \"b\"; s.contains(t)")),
            "ERR Too many operations (line 1, position 77)");
  // Indexing characters walks the string, so it counts by the string's length.
  EvalOptions two_million;
  two_million.max_operations = 2000000;
  EXPECT_EQ(outcome(Engine(two_million)
                        .eval("let s = \"\"; s.pad(1000000, 'a'); let c = 0; "
                              "for i in 0..1000000 { if s[i] == 'a' { c += 1 } } c"))
                .substr(0, 23),
            "ERR Too many operations");
  // A script read by parse_json counts toward the script that reads it.
  EXPECT_EQ(outcome(engine.eval("loop { parse_json(\"#{a: 1}\"); }")).substr(0, 23), "ERR Too many operations");
  // Copying big containers counts too, so copying cannot run unbounded.
  EXPECT_EQ(outcome(engine.eval("let a = []; a.pad(100000, 0); 1")).substr(0, 27), "ERR Too many operations (li");
  // Each round doubles the contents, so after 50 rounds `a` would hold 2 * 2^50 numbers.
  // Comparing, printing, converting or searching something that size cannot finish in practice, so
  // the script has to be stopped by its count.
  for (const char* walk : {"a == a", "a.to_string()", "#{a: a}.to_json()", "a.index_of(a[0])"}) {
    std::string script = std::string("let a = [1, 2]; for i in 0..50 { a = [a, a]; } ") + walk;
    EXPECT_EQ(outcome(engine.eval(script)).substr(0, 23), "ERR Too many operations") << walk;
  }
}

// A method that changes an array in place (`push`) works on the array
// itself, not on a copy: the cost of each push does not grow with the
// array, so 100,000 pushes stay far below the operation limit.
TEST(RhaiInterpreter, InPlaceMethodsDoNotCopyTheirObject) {
  const std::string pushes = "let a = []; for i in 0..100000 { a.push(i); } a.len()";
  EXPECT_EQ(run(pushes), "i64|100000");
  // A million operations leave ten for each push. Copying the array on every push would touch
  // about 100000 * 100000 / 2 = 5 billion elements and fail long before the end.
  EvalOptions tight;
  tight.max_operations = 1000000;
  EXPECT_EQ(outcome(Engine(tight).eval(pushes)), "i64|100000");
  // The same must hold when push is called as a function and when the array sits inside a map.
  EXPECT_EQ(outcome(Engine(tight).eval("let a = []; for i in 0..100000 { push(a, i); } a.len()")), "i64|100000");
  EXPECT_EQ(outcome(Engine(tight).eval("let m = #{a: []}; for i in 0..100000 { m.a.push(i); } m.a.len()")),
            "i64|100000");
}

// Doubling a string and padding an array both stop with an error instead of using up memory. The
// limit on strings lets through 10,000,000 commas, but splitting them would make 10,000,001
// pieces, which is too many for an array. The last two rows make sure that a million characters or
// elements are still allowed.
TEST(RhaiInterpreter, SizeLimitsStopRunawayAllocation) {
  EXPECT_EQ(run("let s = \"x\"; loop { s += s; }").substr(0, 30), "ERR Length of string too large");
  EXPECT_EQ(run("let a = []; a.pad(100000000, 0);"), "ERR Size of array too large (line 1, position 15)");
  EXPECT_EQ(run("let s = \",\"; s.pad(10000000, ','); s.split(\",\").len()"),
            "ERR Size of array too large (line 1, position 38)");
  EXPECT_EQ(run("let s = \"x\"; s.pad(1000000, 'y'); s.len()"), "i64|1000000");
  EXPECT_EQ(run("let a = [0]; a.pad(1000000, 0); a.len()"), "i64|1000000");
}

// Recursing once per level could exhaust the native stack and end the process. The walks may
// therefore either finish or report a stack overflow; both outcomes are accepted.
TEST(RhaiInterpreter, DeeplyNestedValuesDoNotExhaustTheStack) {
  // Building, comparing, printing and dropping a 200000-deep array.
  std::string r = run("let a = []; for i in 0..200000 { a = [a]; } let b = a; a == b");
  EXPECT_TRUE(r == "bool|true" || r.rfind("ERR Stack overflow", 0) == 0) << r;
  r = run("let a = []; for i in 0..200000 { a = [a]; } a.to_string().len()");
  EXPECT_TRUE(r.rfind("ERR Stack overflow", 0) == 0 || r.rfind("i64|", 0) == 0) << r;
  // Building and dropping the value has no such choice and must succeed. The final 1 keeps the
  // deep array itself out of the result.
  EXPECT_EQ(run("let a = []; for i in 0..200000 { a = [a]; } 1"), "i64|1");
}

TEST(RhaiInterpreter, PrintAndDebugGoToTheHost) {
  // The handlers keep a reference to `lines`, so it is declared before the engine and outlives it.
  std::vector<std::string> lines;
  EvalOptions options;
  options.on_print = [&](const std::string& s) { lines.push_back("print:" + s); };
  options.on_debug = [&](const std::string& s) { lines.push_back("debug:" + s); };
  Engine engine(options);
  EXPECT_EQ(outcome(engine.eval("print(\"hi\"); print([1, 'c']); debug(\"s\"); 5")), "i64|5");
  // print passes the display text, with the character bare inside the array. debug passes the
  // quoted form after the line and position of the call, here 1:31.
  EXPECT_EQ(lines, (std::vector<std::string>{"print:hi", "print:[1, c]", "debug:1:31 | \"s\""}));
  EXPECT_EQ(run("print(1)"), "()|");  // discarded without a handler
}

// Evaluated text shares the caller's variables both ways: it reads x, and its own `let y` is still
// there afterwards. A syntax error is placed within the evaluated text, followed by a line with
// the place of the eval call. is_def_fn looks for a name together with a parameter count.
TEST(RhaiInterpreter, EvalRunsInTheCurrentScope) {
  check_cases({
      {"eval(\"1 + 2\")", "i64|3"},
      {"let x = 4; eval(\"x * 2\")", "i64|8"},
      {"eval(\"let y = 5;\"); y", "i64|5"},
      {"eval(\"1 +\")", "ERR Syntax error: Script is incomplete (line 1, position 4)\nin call to function 'eval' (line 1, position 1)"},
      {"is_def_var(\"q\")", "bool|false"},
      {"let q = 1; is_def_var(\"q\")", "bool|true"},
      {"fn f(a, b) {} is_def_fn(\"f\", 2)", "bool|true"},
      {"global::X", "ERR Variable not found: global::X (line 1, position 1)"},
      {"import \"m\" as m;", "ERR Module not found: m (line 1, position 8)"},
  });
}

}  // namespace
}  // namespace tf::rhai
