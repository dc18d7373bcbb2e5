/*
 * Turns script text into tokens, one per call of next. The source is decoded once into code
 * points; scan then skips blanks and comments and picks a scanner by the first character. All
 * scanners share the read position with its line and column, and a flag, renewed after each token,
 * that tells whether a minus may begin a negative literal. Failures are returned as kLexError
 * tokens carrying the message, not thrown. A backtick string with `${` comes out in segments, so
 * the caller must ask for the next segment itself once the embedded expression has been read.
 */
#include "rhai/lexer.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "base/text.h"
#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char32_t c) { return is_alpha(c) || is_digit(c) || c == '_'; }

// Returns -1 for anything but a hex digit. Callers compare the result with their radix, so one
// function serves hex, octal and binary.
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

const std::unordered_map<std::string_view, Tok>& keywords() {
  // Built on first use and then shared. The string_view keys point at string literals, so they
  // stay valid for the life of the program.
  static const std::unordered_map<std::string_view, Tok> table = {
      {"true", Tok::kTrue},     {"false", Tok::kFalse},     {"let", Tok::kLet},
      {"const", Tok::kConst},   {"if", Tok::kIf},           {"else", Tok::kElse},
      {"switch", Tok::kSwitch}, {"do", Tok::kDo},           {"while", Tok::kWhile},
      {"until", Tok::kUntil},   {"loop", Tok::kLoop},       {"for", Tok::kFor},
      {"in", Tok::kIn},         {"continue", Tok::kContinue}, {"break", Tok::kBreak},
      {"return", Tok::kReturn}, {"throw", Tok::kThrow},     {"try", Tok::kTry},
      {"catch", Tok::kCatch},   {"fn", Tok::kFn},           {"private", Tok::kPrivate},
      {"import", Tok::kImport}, {"export", Tok::kExport},   {"as", Tok::kAs},
      {"this", Tok::kThis},     {"_", Tok::kUnderscore},
  };
  return table;
}

bool is_reserved_word(std::string_view w) {
  // These words have no meaning in the grammar, but scan_identifier refuses to make identifiers of
  // them and emits kReserved instead.
  static const char* const kWords[] = {
      "var", "static", "shared", "goto", "match", "case", "default", "void", "null", "nil",
      "spawn", "thread", "go", "sync", "async", "await", "yield", "public", "protected",
      "super", "new", "use", "with", "is", "module", "package"};
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// Symbols with no meaning that Rhai keeps for itself.
constexpr std::string_view kReservedSymbols[] = {"===", "!==", "->", "<-", "?", ":=", ":;", "~", "!.", "::<", "(*",
                                                  "*)",  "#",   "#!", "@",  "$", "++", "--", "...", "<|", "|>"};

// Tokens after which a `-` followed by a digit starts a negative literal.
bool is_next_unary(Tok t) {
  // Kinds left out, such as identifiers, numbers and closing brackets, can end an operand, so a
  // minus after them is subtraction: `a-1` gives `a`, `-`, `1`, while `a*-1` gives `a`, `*`, `-1`.
  // A new operator token belongs in this list if an operand can follow it.
  switch (t) {
    case Tok::kSemicolon: case Tok::kColon: case Tok::kComma: case Tok::kDoubleQuestion:
    case Tok::kRange: case Tok::kRangeIncl: case Tok::kLBrace: case Tok::kLParen: case Tok::kLBracket:
    case Tok::kPlus: case Tok::kPlusAssign: case Tok::kMinus: case Tok::kMinusAssign:
    case Tok::kStar: case Tok::kStarAssign: case Tok::kSlash: case Tok::kSlashAssign:
    case Tok::kPercent: case Tok::kPercentAssign: case Tok::kPow: case Tok::kPowAssign:
    case Tok::kShl: case Tok::kShlAssign: case Tok::kShr: case Tok::kShrAssign: case Tok::kAssign:
    case Tok::kEq: case Tok::kNe: case Tok::kLt: case Tok::kGt: case Tok::kBang: case Tok::kLe:
    case Tok::kGe: case Tok::kPipe: case Tok::kAmp: case Tok::kIf: case Tok::kWhile: case Tok::kUntil:
    case Tok::kIn: case Tok::kNotIn: case Tok::kAndAnd: case Tok::kAmpAssign: case Tok::kOrOr:
    case Tok::kPipeAssign: case Tok::kCaret: case Tok::kCaretAssign: case Tok::kReturn:
    case Tok::kThrow: case Tok::kQBracket: case Tok::kLexError:
      return true;
    default: return false;
  }
}

}  // namespace

// The lexer does not treat these names specially: they come out as ordinary kIdent tokens. Only
// is_reserved_text counts them as taken.
bool is_keyword_function(std::string_view name) {
  static const char* const kNames[] = {"print", "debug", "type_of", "eval", "Fn", "call",
                                       "curry", "is_def_var", "is_def_fn", "is_shared"};
  for (const char* k : kNames)
    if (name == k) return true;
  return false;
}

bool is_identifier(std::string_view text) {
  // Leading underscores are skipped and the first character after them must be an ASCII letter:
  // `_a1` and `__x` pass, `_1` and `__` do not. Text made only of underscores, or empty text,
  // gives npos and fails.
  size_t first = text.find_first_not_of('_');
  if (first == std::string_view::npos || !is_alpha(static_cast<unsigned char>(text[first]))) return false;
  for (char c : text.substr(first))
    if (!is_ident_char(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_reserved_text(std::string_view text) {
  if (keywords().count(text) || is_reserved_word(text) || is_keyword_function(text)) return true;
  for (std::string_view sym : kReservedSymbols)
    if (text == sym) return true;
  // Tries every operator and punctuation token by its spelling. This relies on the order of Tok:
  // those kinds must lie between kLParen and kCaretAssign, and one declared outside that range
  // would not be found here.
  for (auto k = static_cast<int>(Tok::kLParen); k <= static_cast<int>(Tok::kCaretAssign); ++k) {
    Token t;
    t.kind = static_cast<Tok>(k);
    if (token_text(t) == text) return true;
  }
  return false;
}

std::string token_text(const Token& t) {
  switch (t.kind) {
    case Tok::kEof: return "{EOF}";
    // Prints the value, not the source spelling, so `0xff` shows as 255.
    case Tok::kInt: return std::to_string(t.int_value);
    case Tok::kFloat: return t.text;
    // The text is already unescaped and is not escaped again, so a line break in the string
    // appears as a real one.
    case Tok::kString: case Tok::kInterpString: return "\"" + t.text + "\"";
    case Tok::kChar: return "'" + char_to_string(t.char_value) + "'";
    case Tok::kIdent: case Tok::kReserved: case Tok::kLexError: return t.text;
    case Tok::kLParen: return "(";
    case Tok::kRParen: return ")";
    case Tok::kLBracket: return "[";
    case Tok::kRBracket: return "]";
    case Tok::kLBrace: return "{";
    case Tok::kRBrace: return "}";
    case Tok::kMapStart: return "#{";
    case Tok::kComma: return ",";
    case Tok::kSemicolon: return ";";
    case Tok::kColon: return ":";
    case Tok::kDoubleColon: return "::";
    case Tok::kDot: return ".";
    case Tok::kQDot: return "?.";
    case Tok::kQBracket: return "?[";
    case Tok::kDoubleQuestion: return "??";
    case Tok::kRange: return "..";
    case Tok::kRangeIncl: return "..=";
    case Tok::kDoubleArrow: return "=>";
    case Tok::kAssign: return "=";
    case Tok::kEq: return "==";
    case Tok::kNe: return "!=";
    case Tok::kLt: return "<";
    case Tok::kLe: return "<=";
    case Tok::kGt: return ">";
    case Tok::kGe: return ">=";
    case Tok::kBang: return "!";
    case Tok::kNotIn: return "!in";
    case Tok::kPlus: return "+";
    case Tok::kMinus: return "-";
    case Tok::kStar: return "*";
    case Tok::kSlash: return "/";
    case Tok::kPercent: return "%";
    case Tok::kPow: return "**";
    case Tok::kShl: return "<<";
    case Tok::kShr: return ">>";
    case Tok::kAmp: return "&";
    case Tok::kAndAnd: return "&&";
    case Tok::kPipe: return "|";
    case Tok::kOrOr: return "||";
    case Tok::kCaret: return "^";
    case Tok::kPlusAssign: return "+=";
    case Tok::kMinusAssign: return "-=";
    case Tok::kStarAssign: return "*=";
    case Tok::kSlashAssign: return "/=";
    case Tok::kPercentAssign: return "%=";
    case Tok::kPowAssign: return "**=";
    case Tok::kShlAssign: return "<<=";
    case Tok::kShrAssign: return ">>=";
    case Tok::kAmpAssign: return "&=";
    case Tok::kPipeAssign: return "|=";
    case Tok::kCaretAssign: return "^=";
    case Tok::kTrue: return "true";
    case Tok::kFalse: return "false";
    case Tok::kLet: return "let";
    case Tok::kConst: return "const";
    case Tok::kIf: return "if";
    case Tok::kElse: return "else";
    case Tok::kSwitch: return "switch";
    case Tok::kDo: return "do";
    case Tok::kWhile: return "while";
    case Tok::kUntil: return "until";
    case Tok::kLoop: return "loop";
    case Tok::kFor: return "for";
    case Tok::kIn: return "in";
    case Tok::kContinue: return "continue";
    case Tok::kBreak: return "break";
    case Tok::kReturn: return "return";
    case Tok::kThrow: return "throw";
    case Tok::kTry: return "try";
    case Tok::kCatch: return "catch";
    case Tok::kFn: return "fn";
    case Tok::kPrivate: return "private";
    case Tok::kImport: return "import";
    case Tok::kExport: return "export";
    case Tok::kAs: return "as";
    case Tok::kThis: return "this";
    case Tok::kUnderscore: return "_";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators points out a
  // new kind without a spelling.
  return "";
}

// Working on code points lets peek look ahead by whole characters and makes a column count
// characters, not bytes.
Lexer::Lexer(std::string_view source) : chars_(utf8_decode(source)) {}

// Does no bounds check: the caller must know that a character remains, from at_end or from what
// peek returned. Only `\n` starts a new line, so the `\r` of a Windows line break just counts as
// one column.
char32_t Lexer::advance() {
  char32_t c = chars_[pos_++];
  if (c == '\n') {
    ++line_;
    col_ = 1;
  } else {
    ++col_;
  }
  return c;
}

Token Lexer::next() {
  Token t = scan();
  // Set after scanning, because scan still needs the flag left by the previous token to judge a
  // leading minus.
  unary_ok_ = is_next_unary(t.kind);
  return t;
}

Token Lexer::make(Tok kind, Position pos) {
  Token t;
  t.kind = kind;
  t.pos = pos;
  return t;
}

Token Lexer::error(std::string message, Position pos) {
  Token t = make(Tok::kLexError, pos);
  t.text = std::move(message);
  return t;
}

// Reserved symbols that Rhai explains with a hint become errors right away;
// the others stay Reserved tokens for the parser to report in context.
Token Lexer::reserved(std::string text, Position pos) {
  static const std::pair<const char*, const char*> kHints[] = {
      {"===", "'===' is not a valid operator. This is not JavaScript! Should it be '=='?"},
      {"!==", "'!==' is not a valid operator. This is not JavaScript! Should it be '!='?"},
      {"->", "'->' is not a valid symbol. This is not C or C++!"},
      {"<-", "'<-' is not a valid symbol. This is not Go! Should it be '<='?"},
      {":=", "':=' is not a valid assignment operator. This is not Go or Pascal! Should it be simply '='?"},
      {":;", "':;' is not a valid symbol. Should it be '::'?"},
      {"::<", "'::<>' is not a valid symbol. This is not Rust! Should it be '::'?"},
      {"(*", "'(* .. *)' is not a valid comment format. This is not Pascal! Should it be '/* .. */'?"},
      {"*)", "'(* .. *)' is not a valid comment format. This is not Pascal! Should it be '/* .. */'?"},
  };
  // The error token carries the hint as its text in place of the symbol. A symbol without a hint,
  // such as `++`, falls through and keeps its spelling.
  for (const auto& [sym, hint] : kHints)
    if (text == sym) return error(hint, pos);
  Token t = make(Tok::kReserved, pos);
  t.text = std::move(text);
  return t;
}

// Returns true with the position on the first character of a token, false when the source is used
// up.
bool Lexer::skip_space_and_comments() {
  while (!at_end()) {
    char32_t c = peek();
    if (is_white_space(c)) {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (!at_end() && peek() != '\n') advance();
    } else if (c == '/' && peek(1) == '*') {
      advance();
      advance();
      int depth = 1;
      while (!at_end() && depth > 0) {
        if (peek() == '/' && peek(1) == '*') {
          advance();
          advance();
          ++depth;
        } else if (peek() == '*' && peek(1) == '/') {
          advance();
          advance();
          --depth;
        } else {
          advance();
        }
      }
    } else {
      return true;
    }
  }
  return false;
}

Token Lexer::scan() {
  if (!skip_space_and_comments()) return make(Tok::kEof, here());
  // Taken after the blanks are skipped, so it marks the token's first character, including the
  // minus of a negative literal.
  Position start = here();
  char32_t c = peek();
  if (is_digit(c)) return scan_number(start, false);
  // Without the flag, `a -1` would become two operands side by side instead of a subtraction.
  if (c == '-' && is_digit(peek(1)) && unary_ok_) {
    advance();
    return scan_number(start, true);
  }
  if (is_alpha(c) || c == '_') return scan_identifier(start);
  if (c == '"') {
    advance();
    return scan_string(start, '"');
  }
  if (c == '`') {
    advance();
    return scan_backtick(start, true);
  }
  if (c == '\'') {
    advance();
    return scan_char(start);
  }
  // `#{` is not caught here and goes on to scan_symbol as the start of a map.
  if (c == '#' && (peek(1) == '"' || peek(1) == '#')) return scan_raw_string(start);
  return scan_symbol(start);
}

Token Lexer::scan_number(Position start, bool negative) {
  // The caller has consumed the minus. Keeping it in the digits lets the smallest integer parse:
  // -9223372036854775808 fits, though its positive counterpart does not.
  std::string digits = negative ? "-" : "";
  // Radix prefixes: 0x, 0o, 0b.
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' || peek(1) == 'O' ||
                        peek(1) == 'b' || peek(1) == 'B')) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so `0X` and `0x` are handled
    // alike.
    char32_t p = peek(1) | 0x20;
    int radix = p == 'x' ? 16 : p == 'o' ? 8 : 2;
    advance();
    advance();
    std::string body;
    // Stops at the first character that is not a digit of this radix: `0b102` yields 2, and the
    // last `2` is left for the next token. Underscores are dropped, so `0xFF_FF` is 65535.
    while (!at_end()) {
      char32_t d = peek();
      int v = hex_value(d);
      if (d == '_') {
        advance();
      } else if (v >= 0 && v < radix) {
        body.push_back(static_cast<char>(d));
        advance();
      } else {
        break;
      }
    }
    if (body.empty()) return error("Invalid number: ''", start);
    // The wide accumulator cannot overflow: it is at most UINT64_MAX before each step, and one
    // more digit multiplies it by 16 at most before the check below.
    unsigned __int128 acc = 0;
    for (char d : body) {
      acc = acc * radix + static_cast<unsigned>(hex_value(static_cast<unsigned char>(d)));
      if (acc > UINT64_MAX) return error("Invalid number: '" + body + "'", start);
    }
    auto bits = static_cast<uint64_t>(acc);
    Token t = make(Tok::kInt, start);
    // All 64 bits are accepted and reinterpreted as signed, so `0xFFFFFFFFFFFFFFFF` is -1.
    // Negation is done on the unsigned value, where wrapping is well defined: `-0x10` gives -16.
    t.int_value = static_cast<Int>(negative ? (0 - bits) : bits);
    return t;
  }
  bool is_float = false;
  auto read_digits = [&] {
    while (!at_end() && (is_digit(peek()) || peek() == '_')) {
      if (peek() != '_') digits.push_back(static_cast<char>(peek()));
      advance();
    }
  };
  read_digits();
  // A point belongs to the number only if what follows cannot be a range or a member name: `1.5`
  // is a float, `1..5` leaves `..` and `2.abs()` leaves `.abs` for the following tokens. A point
  // that is the last character of the source is left alone too.
  if (peek() == '.' && !at_end(1)) {
    char32_t after = peek(1);
    if (is_digit(after)) {
      advance();
      digits.push_back('.');
      read_digits();
      is_float = true;
    } else if (after != '.' && after != '_' && !is_alpha(after)) {
      // "2. + 1" reads as 2.0 + 1.
      advance();
      digits += ".0";
      is_float = true;
    }
  }
  // The exponent needs at least one digit after the optional sign; otherwise the letter is not
  // consumed and starts the next token. `1e5` and `1e-5` are floats, while `1em` is `1` followed
  // by `em`.
  if ((peek() == 'e' || peek() == 'E') &&
      (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
    digits.push_back('e');
    advance();
    if (peek() == '+' || peek() == '-') digits.push_back(static_cast<char>(advance()));
    while (!at_end() && is_digit(peek())) digits.push_back(static_cast<char>(advance()));
    is_float = true;
  }
  if (!is_float) {
    // strtoll sets errno on overflow but does not clear it on success, so an old value would make
    // a valid integer look out of range.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno == 0) {
      Token t = make(Tok::kInt, start);
      t.int_value = v;
      return t;
    }
  }
  // Reached by floats and also by decimal integers too large for 64 bits: `9223372036854775808`
  // becomes a float. Radix literals of excessive size are errors instead.
  Token t = make(Tok::kFloat, start);
  t.float_value = c_locale_strtod(digits);
  t.text = digits;
  return t;
}

Token Lexer::scan_identifier(Position start) {
  std::string word;
  while (!at_end() && is_ident_char(peek())) word.push_back(static_cast<char>(advance()));
  // Keywords are looked up first, since `_` alone is a keyword but would fail is_identifier. The
  // reserved words come next, and whatever is left must have a proper name: `__` ends as an error.
  auto kw = keywords().find(word);
  if (kw != keywords().end()) return make(kw->second, start);
  if (is_reserved_word(word)) return reserved(word, start);
  if (!is_identifier(word)) return error("Variable name is not proper: '" + word + "'", start);
  Token t = make(Tok::kIdent, start);
  t.text = std::move(word);
  return t;
}

// Appends the decoded character to `out` and returns true; on failure it fills `err` and returns
// false, and the caller must return that token. Of the quotes only the given one may be escaped,
// so `\'` is an error inside a double-quoted string.
bool Lexer::read_escape(std::u32string& out, char32_t quote, Token& err) {
  // The backslash has been consumed.
  Position at = here();
  if (at_end()) {
    err = error("Invalid escape sequence: '\\'", at);
    return false;
  }
  char32_t c = advance();
  switch (c) {
    case '\\': out.push_back('\\'); return true;
    case 't': out.push_back('\t'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 'x': case 'u': case 'U': {
      int len = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      std::string seq = "\\";
      utf8_append(seq, c);
      uint32_t code = 0;
      for (int i = 0; i < len; ++i) {
        // Remembered for each digit so that the error points at the offending character, which is
        // quoted in the message but not consumed.
        Position dpos = here();
        char32_t d = at_end() ? U'\0' : peek();
        int v = hex_value(d);
        if (!at_end()) utf8_append(seq, d);
        if (v < 0) {
          err = error("Invalid escape sequence: '" + seq + "'", dpos);
          return false;
        }
        advance();
        code = code * 16 + static_cast<uint32_t>(v);
      }
      // Surrogates and values above 0x10FFFF are not Unicode characters and could not be encoded
      // as valid UTF-8.
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        err = error("Invalid escape sequence: '" + seq + "'", at);
        return false;
      }
      out.push_back(code);
      return true;
    }
    default:
      if (c == quote) {
        out.push_back(c);
        return true;
      }
      err = error("Invalid escape sequence: '\\" + char_to_string(c) + "'", at);
      return false;
  }
}

Token Lexer::scan_string(Position start, char32_t quote) {
  std::u32string text;
  while (true) {
    // A bare line break ends the string with an error located at the opening quote. To go on over
    // several lines, each break needs a backslash before it.
    if (at_end() || peek() == '\n') return error("Open string is not terminated", start);
    char32_t c = advance();
    if (c == quote) {
      // `"a""b"` is therefore one string, `a"b`, and not two strings in a row.
      if (peek() == quote) {  // a doubled quote is a literal quote
        advance();
        text.push_back(quote);
        continue;
      }
      break;
    }
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
      // Line continuation: skip the line break and the indentation up to
      // the column of the opening quote.
      if (peek() == '\r') advance();
      // Consuming `\n` resets the column to 1. With the opening quote in column 5, blanks in
      // columns 1 to 5 are dropped and text resumes at column 6; deeper indentation stays in the
      // string.
      advance();
      while (!at_end() && col_ <= start.col && peek() != '\n' && is_white_space(peek())) advance();
      continue;
    }
    Token err;
    if (!read_escape(text, quote, err)) return err;
  }
  Token t = make(Tok::kString, start);
  t.text = utf8_encode(text);
  return t;
}

Token Lexer::scan_backtick(Position start, bool first_segment) {
  std::u32string text;
  // A line break right after the opening backtick is not part of the text. Later segments keep
  // theirs, because a break that follows a `}` is content.
  if (first_segment && peek() == '\n') advance();
  else if (first_segment && peek() == '\r' && peek(1) == '\n') {
    advance();
    advance();
  }
  while (true) {
    if (at_end()) return error("Open string is not terminated", start);
    char32_t c = advance();
    if (c == '`') {
      if (peek() == '`') {
        advance();
        text.push_back('`');
        continue;
      }
      break;
    }
    // `\${` is the one escape known here and gives a literal `${`. Any other backslash falls
    // through and stays in the text, so `\n` remains two characters.
    if (c == '\\' && peek() == '$' && peek(1) == '{') {
      advance();
      advance();
      text += U"${";
      continue;
    }
    // Ends the segment with `${` consumed. The kInterpString kind tells the caller that an
    // expression follows, even when the text before it is empty.
    if (c == '$' && peek() == '{') {
      advance();
      Token t = make(Tok::kInterpString, start);
      t.text = utf8_encode(text);
      unary_ok_ = true;
      return t;
    }
    // Drops the `\r` of a Windows line break; the `\n` is added on the next round, so the value
    // does not depend on the file's line endings.
    if (c == '\r' && peek() == '\n') continue;
    text.push_back(c);
  }
  // A kString marks either a string without interpolation or the last segment of one that had it.
  Token t = make(Tok::kString, start);
  t.text = utf8_encode(text);
  return t;
}

// To be called once the `}` closing the expression has been read and before any further token is,
// since the text after it must not be scanned as code. For `a${x}b` next returns `a` as
// kInterpString, then `x` and `}`; this call returns `b` as kString. Passing the start of the
// whole string makes each segment and error point at its opening backtick.
Token Lexer::continue_interpolation(Position string_start) {
  Token t = scan_backtick(string_start, false);
  // This path bypasses next, so the minus flag has to be renewed here as well.
  unary_ok_ = is_next_unary(t.kind);
  return t;
}

// Counts the opening hashes and ends only at a quote followed by as many: `##"a"#b"##` is `a"#b`.
// Backslashes and line breaks are taken literally.
Token Lexer::scan_raw_string(Position start) {
  size_t hashes = 0;
  while (peek() == '#') {
    advance();
    ++hashes;
  }
  if (peek() != '"') return reserved("#", start);
  advance();
  std::u32string text;
  while (true) {
    if (at_end()) return error("Open string is not terminated", start);
    char32_t c = advance();
    if (c == '"') {
      // Looks ahead without consuming. If there are too few hashes, the quote becomes text and the
      // hashes are read again as ordinary characters in the next rounds.
      size_t n = 0;
      while (n < hashes && peek(n) == '#') ++n;
      if (n == hashes) {
        for (size_t i = 0; i < n; ++i) advance();
        break;
      }
    }
    text.push_back(c);
  }
  Token t = make(Tok::kString, start);
  t.text = utf8_encode(text);
  return t;
}

Token Lexer::scan_char(Position start) {
  std::u32string text;
  while (true) {
    if (at_end() || peek() == '\n') return error("Open string is not terminated", start);
    char32_t c = advance();
    if (c == '\'') break;
    if (c == '\\') {
      Token err;
      if (!read_escape(text, '\'', err)) return err;
    } else {
      text.push_back(c);
    }
  }
  // The length is checked after escapes are decoded, so `'\n'` counts as one character. Both `''`
  // and `'ab'` are refused, with their text in the message.
  if (text.size() != 1) return error("Invalid character: '" + utf8_encode(text) + "'", start);
  Token t = make(Tok::kChar, start);
  t.char_value = text[0];
  return t;
}

Token Lexer::scan_symbol(Position start) {
  // The first character is consumed here and `n` is the one after it, so peek(1) below is the
  // third. In each case longer symbols must be tested before their own prefixes, or `<<=` would
  // split into `<<` and `=`.
  char32_t c = advance();
  char32_t n = peek();
  // Consumes just one character more, as the first is already gone; the next helper likewise
  // consumes two.
  auto two = [&](Tok t) {
    advance();
    return make(t, start);
  };
  auto three = [&](Tok t) {
    advance();
    advance();
    return make(t, start);
  };
  // `extra` is the number of characters after the first, and must match the length of the text
  // passed with it.
  auto reserved_n = [&](std::string text, int extra) {
    for (int i = 0; i < extra; ++i) advance();
    return reserved(std::move(text), start);
  };
  switch (c) {
    case '(': return n == '*' ? reserved_n("(*", 1) : make(Tok::kLParen, start);
    case ')': return make(Tok::kRParen, start);
    case '[': return make(Tok::kLBracket, start);
    case ']': return make(Tok::kRBracket, start);
    case '{': return make(Tok::kLBrace, start);
    case '}': return make(Tok::kRBrace, start);
    case ',': return make(Tok::kComma, start);
    case ';': return make(Tok::kSemicolon, start);
    case '#':
      if (n == '{') return two(Tok::kMapStart);
      if (n == '!') return reserved_n("#!", 1);
      return reserved("#", start);
    case ':':
      // Has to precede the `::` test, which would otherwise take the first two characters and
      // leave `<` as a comparison.
      if (n == ':' && peek(1) == '<') return reserved_n("::<", 2);
      if (n == ':') return two(Tok::kDoubleColon);
      if (n == '=') return reserved_n(":=", 1);
      if (n == ';') return reserved_n(":;", 1);
      return make(Tok::kColon, start);
    case '.':
      if (n == '.' && peek(1) == '.') return reserved_n("...", 2);
      if (n == '.' && peek(1) == '=') return three(Tok::kRangeIncl);
      if (n == '.') return two(Tok::kRange);
      return make(Tok::kDot, start);
    case '?':
      if (n == '.') return two(Tok::kQDot);
      if (n == '[') return two(Tok::kQBracket);
      if (n == '?') return two(Tok::kDoubleQuestion);
      return reserved("?", start);
    case '=':
      if (n == '=' && peek(1) == '=') return reserved_n("===", 2);
      if (n == '=') return two(Tok::kEq);
      if (n == '>') return two(Tok::kDoubleArrow);
      return make(Tok::kAssign, start);
    case '!':
      if (n == '=' && peek(1) == '=') return reserved_n("!==", 2);
      if (n == '=') return two(Tok::kNe);
      if (n == '.') return reserved_n("!.", 1);
      // The third check keeps `!in` from swallowing the start of a name: `!index` is `!` followed
      // by `index`.
      if (n == 'i' && peek(1) == 'n' && !is_ident_char(peek(2))) return three(Tok::kNotIn);
      return make(Tok::kBang, start);
    case '<':
      if (n == '<' && peek(1) == '=') return three(Tok::kShlAssign);
      if (n == '<') return two(Tok::kShl);
      if (n == '=') return two(Tok::kLe);
      if (n == '-') return reserved_n("<-", 1);
      if (n == '|') return reserved_n("<|", 1);
      return make(Tok::kLt, start);
    case '>':
      if (n == '>' && peek(1) == '=') return three(Tok::kShrAssign);
      if (n == '>') return two(Tok::kShr);
      if (n == '=') return two(Tok::kGe);
      return make(Tok::kGt, start);
    case '+':
      if (n == '+') return reserved_n("++", 1);
      if (n == '=') return two(Tok::kPlusAssign);
      return make(Tok::kPlus, start);
    case '-':
      // A minus directly before a digit gets here only when the previous token can end an operand;
      // otherwise scan has already read it as part of the number.
      if (n == '-') return reserved_n("--", 1);
      if (n == '=') return two(Tok::kMinusAssign);
      if (n == '>') return reserved_n("->", 1);
      return make(Tok::kMinus, start);
    case '*':
      if (n == '*' && peek(1) == '=') return three(Tok::kPowAssign);
      if (n == '*') return two(Tok::kPow);
      if (n == '=') return two(Tok::kStarAssign);
      if (n == ')') return reserved_n("*)", 1);
      return make(Tok::kStar, start);
    case '/':
      if (n == '=') return two(Tok::kSlashAssign);
      return make(Tok::kSlash, start);
    case '%':
      if (n == '=') return two(Tok::kPercentAssign);
      return make(Tok::kPercent, start);
    case '&':
      if (n == '&') return two(Tok::kAndAnd);
      if (n == '=') return two(Tok::kAmpAssign);
      return make(Tok::kAmp, start);
    case '|':
      if (n == '|') return two(Tok::kOrOr);
      if (n == '=') return two(Tok::kPipeAssign);
      if (n == '>') return reserved_n("|>", 1);
      return make(Tok::kPipe, start);
    case '^':
      if (n == '=') return two(Tok::kCaretAssign);
      return make(Tok::kCaret, start);
    case '@': return reserved("@", start);
    case '$': return reserved("$", start);
    case '~': return reserved("~", start);
    // The character is already consumed, so a caller that goes on after the error makes progress.
    default: return error("Unexpected '" + char_to_string(c) + "'", start);
  }
}

}  // namespace tf::rhai
