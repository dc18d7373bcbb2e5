// Rhai's operators on dynamic values: arithmetic with checked integers,
// comparisons with the int/float epsilon rule and the "different types are
// unequal" rule, string, array, map and range operators.
//
// Errors are thrown as `Error`. Integer arithmetic errors carry `arith_pos`
// (no position for plain binary operators, the operator's position for
// compound assignments); "Function not found" errors carry `pos`.
#pragma once

#include "rhai/ast.h"
#include "rhai/error.h"
#include "rhai/value.h"

namespace tf::rhai {

Value binary_op(BinOp op, const Value& a, const Value& b, Position pos, Position arith_pos);
Value unary_op(UnaryOp op, const Value& a, Position pos);

/// `a == b` under Rhai's rules; false for values of different types. With
/// `exact` (switch labels) types must match exactly, floats included.
bool values_equal(const Value& a, const Value& b, bool exact = false);

/// Accounts for a substring search of `needle` in `haystack` bytes at its
/// worst-case cost, and stops with "Too many operations" beyond the
/// limit, so that no search of huge strings can run unbounded.
void charge_search(size_t haystack, size_t needle);

/// Every occurrence of `find` (not empty) replaced by `repl`.
std::string replace_all(std::string_view s, std::string_view find, std::string_view repl);

/// Checked integer operations; throw Rhai's arithmetic errors.
Int checked_add(Int a, Int b, Position pos);
Int checked_sub(Int a, Int b, Position pos);
Int checked_mul(Int a, Int b, Position pos);
Int checked_neg(Int a, Position pos);

/// The "Function not found: NAME (T1, T2)" error.
Error function_not_found(const std::string& name, const Value* args, size_t n, Position pos);
std::string signature(const std::string& name, const Value* args, size_t n);

/// "Length of string too large" / "Size of array too large" when a
/// result would exceed the size limits of value.h; also counts the work.
void check_string_size(size_t bytes, Position pos);
void check_array_size(size_t length, Position pos);

/// "Data type incorrect: ACTUAL (expecting REQUESTED)".
Error type_mismatch(std::string_view actual, std::string_view requested, Position pos);

}  // namespace tf::rhai
