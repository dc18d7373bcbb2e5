// Error: a Rhai parse or evaluation error with Rhai's own display text.
//
// The interpreter throws `Error` to unwind; the engine catches it at its one
// entry point and returns it as a value. `to_string()` gives the text a
// teacher sees, "<message> (line L, position P)" with the position suffix
// only when the error has a position, and one extra line per script
// function or closure the error passed through.
#pragma once

#include <memory>
#include <string>

#include "rhai/value.h"

namespace tf::rhai {

/// A 1-based line and character column; line 0 means "no position".
struct Position {
  int line = 0;
  int col = 0;
  bool is_none() const { return line == 0; }
};

/// The error kinds; the names (with an "Error" prefix) are what a `catch`
/// block sees in the `error` field of the caught map.
enum class ErrorKind : uint8_t {
  kParsing,
  kVariableNotFound,
  kFunctionNotFound,
  kMismatchDataType,
  kMismatchOutputType,
  kArrayBounds,
  kStringBounds,
  kBitFieldBounds,
  kIndexingType,
  kDotExpr,
  kFor,
  kUnboundThis,
  kRuntime,
  kArithmetic,
  kNonPureMethodCallOnConstant,
  kAssignmentToConstant,
  kModuleNotFound,
  kInFunctionCall,
  kStackOverflow,
  kTooManyOperations,
  kDataTooLarge,
};

struct Error {
  ErrorKind kind = ErrorKind::kRuntime;
  /// The text without position (for kInFunctionCall: the function name).
  std::string message;
  Position pos;
  /// Kind-specific detail: the function signature, variable, property or
  /// requested type name.
  std::string detail;
  /// The actual type name of a data type mismatch.
  std::string actual;
  Int index = 0;
  Int length = 0;
  /// The thrown value of a `throw`.
  Value thrown;
  /// The wrapped error of a kInFunctionCall.
  std::shared_ptr<Error> inner;
  /// For kInFunctionCall: the function was a closure.
  bool closure = false;

  /// The display text, position suffix and call lines included.
  std::string to_string() const;
  /// Errors that `try` cannot catch and that pass through function calls
  /// unwrapped: parse errors and exceeded limits.
  bool is_system() const;
  /// The innermost error of a chain of function-call wrappers.
  const Error& root() const;
  /// "ErrorArrayBounds" and so on.
  std::string kind_name() const;
};

/// " (line L, position P)", or "" when there is no position.
std::string position_suffix(Position pos);

Error make_error(ErrorKind kind, std::string message, Position pos);

}  // namespace tf::rhai
