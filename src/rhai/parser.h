// Parser: Rhai source text to a Script (syntax tree plus function
// definitions), by recursive descent with precedence climbing for binary
// operators.
//
// The parser reports Rhai's own syntax errors (kind kParsing) with their
// positions. It bounds nesting the way Rhai does: every statement, block,
// parenthesised group, unary operator, chained binary operator and chained
// postfix access raises a nesting level, and a level above 64 (32 inside a
// function body) is "Expression exceeds maximum complexity". That bound is
// also what keeps the parser's and the evaluator's recursion on the native
// stack finite.
//
// The parser also finds, for each closure, the variables it captures from
// its surroundings (names used but not declared inside it), and tracks
// constants so that assigning to one is a syntax error.
#pragma once

#include <memory>
#include <string_view>

#include "base/expected.h"
#include "rhai/ast.h"
#include "rhai/error.h"

namespace tf::rhai {

/// Expression nesting limits of Rhai's default engine.
inline constexpr int kMaxExprDepth = 64;
inline constexpr int kMaxFnExprDepth = 32;

/// Parses a whole script; names are interned into `names`.
Expected<std::unique_ptr<Script>, Error> parse_script(std::string_view source, NameTable& names);

}  // namespace tf::rhai
