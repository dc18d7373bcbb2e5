/*
 * Builds the message once, when the error is constructed, and derives the kind from the code on
 * request. Details arrive as views, sometimes of temporary strings such as a std::to_string
 * result, and are read only during construction; the object keeps its own text.
 */
#include "generate/generator_error.h"

namespace tf {

namespace {

std::string message_text(GeneratorErrorCode code, std::string_view first, std::string_view second) {
  const std::string a(first), b(second);
  switch (code) {
    case GeneratorErrorCode::kUnknownGenerator: return a;
    case GeneratorErrorCode::kEmptyChoice: return "choice with empty array";
    // The count is of comma-separated pieces, so int() reports 1, its single empty piece, not 0.
    case GeneratorErrorCode::kArgCount: return "expected 2 args, got " + a;
    case GeneratorErrorCode::kIntEmpty: return "cannot parse integer from empty string";
    case GeneratorErrorCode::kIntInvalidDigit: return "invalid digit found in string";
    case GeneratorErrorCode::kIntTooLarge: return "number too large to fit in target type";
    case GeneratorErrorCode::kIntTooSmall: return "number too small to fit in target type";
    case GeneratorErrorCode::kFloatEmpty: return "cannot parse float from empty string";
    case GeneratorErrorCode::kFloatInvalid: return "invalid float literal";
    case GeneratorErrorCode::kChoiceArray: return "choice array: " + a;
    case GeneratorErrorCode::kListArgs: return "list needs (generator, min, max)";
    case GeneratorErrorCode::kEmptyRange: return "empty range: " + a + " > " + b;
    case GeneratorErrorCode::kFloatNotFinite: return "float bound is not finite: " + a;
    // The upper bound comes first here, unlike in the empty range text: float(-1e308, 1e308) gives
    // "1e308 - -1e308", the subtraction that overflowed.
    case GeneratorErrorCode::kFloatTooWide: return "float range too wide: " + a + " - " + b + " is not finite";
    case GeneratorErrorCode::kLengthLimit: return "length bound " + a + " is above the limit of " + b;
    case GeneratorErrorCode::kSizeLimit: return "generated value exceeds " + a + " elements and characters";
    case GeneratorErrorCode::kNestingLimit: return "generator calls nested deeper than " + a + " levels";
  }
  // Reached only by a value that is no enumerator; with no default label above, compilers can warn
  // when a new code lacks a text.
  return a;
}

}  // namespace

GeneratorError::GeneratorError(GeneratorErrorCode code, std::string_view first, std::string_view second)
    : code_(code), message_(message_text(code, first, second)) {}

GeneratorErrorKind GeneratorError::kind() const {
  switch (code_) {
    case GeneratorErrorCode::kUnknownGenerator:
    case GeneratorErrorCode::kEmptyChoice:
      return GeneratorErrorKind::kExpression;
    // A new code counts as an argument error unless it is listed above.
    default:
      return GeneratorErrorKind::kArgument;
  }
}

}  // namespace tf
