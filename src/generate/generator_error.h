// GeneratorError: why a generator expression produced no value. Each code
// has one fixed message text, filled with the details of the failure (the
// expression, a piece of it, a count). Codes fall into two kinds: the
// expression names no generator (or offers nothing to choose from), or the
// arguments of a known generator are unusable.
//
// Case expansion drops these errors and puts null in place of the value;
// the texts matter for callers that show them and for tests.
#pragma once

#include <string>
#include <string_view>

namespace tf {

enum class GeneratorErrorKind {
  kExpression,
  kArgument,
};

enum class GeneratorErrorCode {
  kUnknownGenerator,   // expression: the trimmed expression itself
  kEmptyChoice,        // expression: "choice with empty array"
  kArgCount,           // "expected 2 args, got {count}"
  kIntEmpty,           // "cannot parse integer from empty string"
  kIntInvalidDigit,    // "invalid digit found in string"
  kIntTooLarge,        // "number too large to fit in target type"
  kIntTooSmall,        // "number too small to fit in target type"
  kFloatEmpty,         // "cannot parse float from empty string"
  kFloatInvalid,       // "invalid float literal"
  kChoiceArray,        // "choice array: {reader error}"
  kListArgs,           // "list needs (generator, min, max)"
  kEmptyRange,         // "empty range: {lo} > {hi}"
  kFloatNotFinite,     // "float bound is not finite: {bound}"
  kFloatTooWide,       // "float range too wide: {hi} - {lo} is not finite"
  kLengthLimit,        // "length bound {max} is above the limit of {limit}"
  kSizeLimit,          // "generated value exceeds {limit} elements and characters"
  kNestingLimit,       // "generator calls nested deeper than {limit} levels"
};

class GeneratorError {
 public:
  /// `first` and `second` fill the placeholders of the code's text, in order.
  explicit GeneratorError(GeneratorErrorCode code, std::string_view first = {},
                          std::string_view second = {});

  GeneratorErrorCode code() const { return code_; }
  GeneratorErrorKind kind() const;
  const std::string& message() const { return message_; }

 private:
  GeneratorErrorCode code_;
  std::string message_;
};

}  // namespace tf
