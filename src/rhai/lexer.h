// Lexer: turns Rhai source text into tokens on demand.
//
// Positions count Unicode characters (1-based line and column). Malformed
// input never throws here: it becomes a kLexError token carrying Rhai's
// message, which the parser reports when it meets the token. A `-` directly
// followed by a digit is part of a number literal when an operand may start
// there (after an operator, `(`, `,` and so on), as in Rhai.
//
// Back-tick strings with `${ … }` are produced in segments: a kInterpString
// token holds the text before `${`; the parser then parses the embedded
// statements and, after consuming their closing `}`, calls
// `continue_interpolation` for the next segment.
#pragma once

#include <string>
#include <string_view>

#include "rhai/error.h"

namespace tf::rhai {

enum class Tok : uint8_t {
  kEof,
  kInt,
  kFloat,
  kString,        // a complete string literal
  kInterpString,  // a back-tick segment followed by `${`
  kChar,
  kIdent,
  kReserved,  // reserved keyword or symbol; `text` holds it
  kLexError,  // `text` holds the message
  // Punctuation and operators.
  kLParen, kRParen, kLBracket, kRBracket, kLBrace, kRBrace, kMapStart,
  kComma, kSemicolon, kColon, kDoubleColon, kDot, kQDot, kQBracket, kDoubleQuestion,
  kRange, kRangeIncl, kDoubleArrow, kAssign,
  kEq, kNe, kLt, kLe, kGt, kGe, kBang, kNotIn,
  kPlus, kMinus, kStar, kSlash, kPercent, kPow, kShl, kShr, kAmp, kAndAnd, kPipe, kOrOr, kCaret,
  kPlusAssign, kMinusAssign, kStarAssign, kSlashAssign, kPercentAssign, kPowAssign,
  kShlAssign, kShrAssign, kAmpAssign, kPipeAssign, kCaretAssign,
  // Keywords.
  kTrue, kFalse, kLet, kConst, kIf, kElse, kSwitch, kDo, kWhile, kUntil, kLoop, kFor, kIn,
  kContinue, kBreak, kReturn, kThrow, kTry, kCatch, kFn, kPrivate, kImport, kExport, kAs,
  kThis, kUnderscore,
};

struct Token {
  Tok kind = Tok::kEof;
  Position pos;
  std::string text;
  Int int_value = 0;
  double float_value = 0;
  char32_t char_value = 0;
};

/// The source text of a token kind as Rhai prints it in "Unexpected '…'".
std::string token_text(const Token& t);

/// Functions that are keywords (`print`, `type_of`, `Fn`, …): they cannot
/// name a variable, a parameter, a script function or a property.
bool is_keyword_function(std::string_view name);
/// A proper name: ASCII letters, digits and `_`, where the first character
/// that is not `_` is a letter (`_x`, `c3po`; not `_`, `_1`, `1x`).
bool is_identifier(std::string_view text);
/// Text Rhai keeps for itself: a keyword, a keyword function, a reserved
/// word, or the spelling of an operator, punctuation or reserved symbol.
bool is_reserved_text(std::string_view text);

class Lexer {
 public:
  explicit Lexer(std::string_view source);

  Token next();
  /// Scans the rest of a back-tick string after the `}` that closed an
  /// interpolation: another kInterpString, a final kString, or a kLexError.
  Token continue_interpolation(Position string_start);

 private:
  char32_t peek(size_t ahead = 0) const {
    return pos_ + ahead < chars_.size() ? chars_[pos_ + ahead] : U'\0';
  }
  bool at_end(size_t ahead = 0) const { return pos_ + ahead >= chars_.size(); }
  char32_t advance();
  Position here() const { return {line_, col_}; }

  Token scan();
  bool skip_space_and_comments();
  Token make(Tok kind, Position pos);
  Token error(std::string message, Position pos);
  Token reserved(std::string text, Position pos);
  Token scan_number(Position start, bool negative);
  Token scan_identifier(Position start);
  Token scan_string(Position start, char32_t quote);
  Token scan_backtick(Position start, bool first_segment);
  Token scan_raw_string(Position start);
  Token scan_char(Position start);
  Token scan_symbol(Position start);
  /// Reads one escape after a backslash into `out`; false on a bad escape
  /// (the kLexError is stored in `err`).
  bool read_escape(std::u32string& out, char32_t quote, Token& err);

  std::u32string chars_;
  size_t pos_ = 0;
  int line_ = 1;
  int col_ = 1;
  bool unary_ok_ = true;
};

}  // namespace tf::rhai
