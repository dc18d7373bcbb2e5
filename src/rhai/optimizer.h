// Optimizer: the rewriting that Rhai's default engine ("simple"
// optimisation) applies to a script before running it, as far as a script
// can see it.
//
// The engine folds operators whose operands are literals, keeps only the
// taken branch of an `if` on a constant, and removes statements that are
// "pure" (a variable, a literal, an array or map of them, an `if` or loop
// made only of them) wherever their value is not used: anywhere but last
// in a block whose value counts, and everywhere in loop bodies and in the
// blocks of `try`/`catch`, whose values the engine does not keep. A
// removed statement cannot fail, so such scripts give other results than
// a plain evaluation:
//
//   if true { undefined_var; } 3       ⇒ 3
//   try { 5 } catch { 0 }              ⇒ ()   (the try block keeps no value)
//   try { throw 1 } catch (e) { e }    ⇒ ()   (nor does the catch block)
//   let x = 3; try { x + 2 } catch {}  ⇒ 5    (a call is never removed)
//   let m = #{a: 1}; for x in m { }    ⇒ ()   (the loop is removed)
//   let x = 1; x && true               ⇒ 1    (`&& true` is dropped)
//
// The pass runs on the parsed script, its function bodies and its closure
// bodies. Scripts run by `eval` are not optimised, as in Rhai.
//
// Not imitated: propagating the values of constants (`const X = 1; X + 1`),
// folding indexing and calls other than operators and `type_of`, and
// choosing a `switch` case by a constant value.
#pragma once

#include "rhai/ast.h"

namespace tf::rhai {

/// Rewrites the script in place.
void optimize_script(Script& script);

}  // namespace tf::rhai
