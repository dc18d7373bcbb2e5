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
    case ErrorKind::Parsing: text = "Syntax error: " + message; break;
    case ErrorKind::InFunctionCall:
      text = inner ? inner->to_string() : std::string();
      text += closure ? "\nin closure call" : "\nin call to function '" + message + "'";
      break;
    default: text = message; break;
  }
  return text + position_suffix(pos);
}

bool Error::is_system() const {
  switch (kind) {
    case ErrorKind::Parsing:
    case ErrorKind::StackOverflow:
    case ErrorKind::TooManyOperations:
    case ErrorKind::DataTooLarge: return true;
    default: return false;
  }
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->kind == ErrorKind::InFunctionCall && e->inner) e = e->inner.get();
  return *e;
}

std::string Error::kind_name() const {
  switch (kind) {
    case ErrorKind::Parsing: return "ErrorParsing";
    case ErrorKind::VariableNotFound: return "ErrorVariableNotFound";
    case ErrorKind::FunctionNotFound: return "ErrorFunctionNotFound";
    case ErrorKind::MismatchDataType: return "ErrorMismatchDataType";
    case ErrorKind::MismatchOutputType: return "ErrorMismatchOutputType";
    case ErrorKind::ArrayBounds: return "ErrorArrayBounds";
    case ErrorKind::StringBounds: return "ErrorStringBounds";
    case ErrorKind::BitFieldBounds: return "ErrorBitFieldBounds";
    case ErrorKind::IndexingType: return "ErrorIndexingType";
    case ErrorKind::DotExpr: return "ErrorDotExpr";
    case ErrorKind::For: return "ErrorFor";
    case ErrorKind::UnboundThis: return "ErrorUnboundThis";
    case ErrorKind::Runtime: return "ErrorRuntime";
    case ErrorKind::Arithmetic: return "ErrorArithmetic";
    case ErrorKind::NonPureMethodCallOnConstant: return "ErrorNonPureMethodCallOnConstant";
    case ErrorKind::AssignmentToConstant: return "ErrorAssignmentToConstant";
    case ErrorKind::ModuleNotFound: return "ErrorModuleNotFound";
    case ErrorKind::InFunctionCall: return "ErrorInFunctionCall";
    case ErrorKind::StackOverflow: return "ErrorStackOverflow";
    case ErrorKind::TooManyOperations: return "ErrorTooManyOperations";
    case ErrorKind::DataTooLarge: return "ErrorDataTooLarge";
  }
  return "ErrorRuntime";
}

}  // namespace tf::rhai
