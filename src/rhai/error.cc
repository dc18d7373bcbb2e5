/*
 * Builds the errors that the interpreter throws and turns them into text, class names and answers
 * about their nature. make_error fills the kind, message and position, and callers add fields such
 * as `detail` afterwards. A failed script call is a wrapper around an `inner` error, so an error
 * can be a chain: to_string writes it from the innermost error outwards, and root goes down to the
 * innermost one.
 */
#include "rhai/error.h"

namespace tf::rhai {

std::string position_suffix(Position pos) {
  if (pos.is_none()) return "";
  return " (line " + std::to_string(pos.line) + ", position " + std::to_string(pos.col) + ")";
}

Error make_error(ErrorKind kind, std::string message, Position pos) {
  Error e;
  e.kind = kind;
  e.message = std::move(message);
  e.pos = pos;
  return e;
}

std::string Error::to_string() const {
  std::string text;
  switch (kind) {
    case ErrorKind::kParsing: text = "Syntax error: " + message; break;
    case ErrorKind::kInFunctionCall:
      text = inner ? inner->to_string() : std::string();
      text += closure ? "\nin closure call" : "\nin call to function '" + message + "'";
      break;
    default: text = message; break;
  }
  return text + position_suffix(pos);
}

bool Error::is_system() const {
  switch (kind) {
    case ErrorKind::kParsing:
    case ErrorKind::kStackOverflow:
    case ErrorKind::kTooManyOperations:
    case ErrorKind::kDataTooLarge: return true;
    default: return false;
  }
}

const Error& Error::root() const {
  // The reference returned points into this error's own chain, so it must not outlive the error it
  // was taken from.
  const Error* e = this;
  while (e->kind == ErrorKind::kInFunctionCall && e->inner) e = e->inner.get();
  return *e;
}

std::string Error::kind_name() const {
  switch (kind) {
    case ErrorKind::kParsing: return "ErrorParsing";
    case ErrorKind::kVariableNotFound: return "ErrorVariableNotFound";
    case ErrorKind::kFunctionNotFound: return "ErrorFunctionNotFound";
    case ErrorKind::kMismatchDataType: return "ErrorMismatchDataType";
    case ErrorKind::kMismatchOutputType: return "ErrorMismatchOutputType";
    case ErrorKind::kArrayBounds: return "ErrorArrayBounds";
    case ErrorKind::kStringBounds: return "ErrorStringBounds";
    case ErrorKind::kBitFieldBounds: return "ErrorBitFieldBounds";
    case ErrorKind::kIndexingType: return "ErrorIndexingType";
    case ErrorKind::kDotExpr: return "ErrorDotExpr";
    case ErrorKind::kFor: return "ErrorFor";
    case ErrorKind::kUnboundThis: return "ErrorUnboundThis";
    case ErrorKind::kRuntime: return "ErrorRuntime";
    case ErrorKind::kArithmetic: return "ErrorArithmetic";
    case ErrorKind::kNonPureMethodCallOnConstant: return "ErrorNonPureMethodCallOnConstant";
    case ErrorKind::kAssignmentToConstant: return "ErrorAssignmentToConstant";
    case ErrorKind::kModuleNotFound: return "ErrorModuleNotFound";
    case ErrorKind::kInFunctionCall: return "ErrorInFunctionCall";
    case ErrorKind::kStackOverflow: return "ErrorStackOverflow";
    case ErrorKind::kTooManyOperations: return "ErrorTooManyOperations";
    case ErrorKind::kDataTooLarge: return "ErrorDataTooLarge";
  }
  return "ErrorRuntime";
}

}  // namespace tf::rhai
