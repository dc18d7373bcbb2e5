/*
 * Turns Rhai source into a Script tree by recursive descent, with precedence climbing for binary
 * operators. parse_script builds one Parser, whose parse() reads statements through a single token
 * of lookahead over the Lexer. Errors are thrown from wherever they are found and become a
 * returned value only in parse_script, so the parse methods do no clean-up on failure. A stack of
 * Frames records what each body declares, which serves the constant check and closure capture.
 * Settings are passed by value, so depth and the loop and global flags fall back by themselves
 * when a method returns.
 */
#include "rhai/parser.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "rhai/lexer.h"
#include "rhai/stack_guard.h"

namespace tf::rhai {
namespace {

// Keyword functions that may still be called in method style.
bool is_method_keyword(std::string_view name) {
  // parse_postfix refuses a keyword function after a dot unless it is listed here. The test runs
  // before the look for `(`, so it covers plain properties as well as calls.
  return name == "type_of" || name == "call" || name == "curry" || name == "is_shared";
}

// A higher number binds tighter, and 0 means the token is no binary operator and ends the operand
// list. The shifts stand above `**`, so `2 ** 1 << 3` groups as `2 ** (1 << 3)`.
int precedence(Tok t) {
  switch (t) {
    case Tok::kOrOr: case Tok::kPipe: case Tok::kCaret: return 30;
    case Tok::kAndAnd: case Tok::kAmp: return 60;
    case Tok::kEq: case Tok::kNe: return 90;
    case Tok::kIn: case Tok::kNotIn: return 110;
    case Tok::kLt: case Tok::kLe: case Tok::kGt: case Tok::kGe: return 130;
    case Tok::kDoubleQuestion: return 135;
    case Tok::kRange: case Tok::kRangeIncl: return 140;
    case Tok::kPlus: case Tok::kMinus: return 150;
    case Tok::kStar: case Tok::kSlash: case Tok::kPercent: return 180;
    case Tok::kPow: return 190;
    case Tok::kShl: case Tok::kShr: return 210;
    default: return 0;
  }
}

std::optional<BinOp> binop_of(Tok t) {
  switch (t) {
    case Tok::kPlus: return BinOp::kAdd;
    case Tok::kMinus: return BinOp::kSub;
    case Tok::kStar: return BinOp::kMul;
    case Tok::kSlash: return BinOp::kDiv;
    case Tok::kPercent: return BinOp::kMod;
    case Tok::kPow: return BinOp::kPow;
    case Tok::kShl: return BinOp::kShl;
    case Tok::kShr: return BinOp::kShr;
    case Tok::kAmp: return BinOp::kBitAnd;
    case Tok::kPipe: return BinOp::kBitOr;
    case Tok::kCaret: return BinOp::kBitXor;
    case Tok::kEq: return BinOp::kEq;
    case Tok::kNe: return BinOp::kNe;
    case Tok::kLt: return BinOp::kLt;
    case Tok::kLe: return BinOp::kLe;
    case Tok::kGt: return BinOp::kGt;
    case Tok::kGe: return BinOp::kGe;
    case Tok::kIn: return BinOp::kIn;
    case Tok::kNotIn: return BinOp::kNotIn;
    case Tok::kRange: return BinOp::kRange;
    case Tok::kRangeIncl: return BinOp::kRangeIncl;
    default: return std::nullopt;
  }
}

// A plain `=` also gives nullopt, which is why parse_expr_stmt tests for kAssign separately.
std::optional<BinOp> compound_op(Tok t) {
  switch (t) {
    case Tok::kPlusAssign: return BinOp::kAdd;
    case Tok::kMinusAssign: return BinOp::kSub;
    case Tok::kStarAssign: return BinOp::kMul;
    case Tok::kSlashAssign: return BinOp::kDiv;
    case Tok::kPercentAssign: return BinOp::kMod;
    case Tok::kPowAssign: return BinOp::kPow;
    case Tok::kShlAssign: return BinOp::kShl;
    case Tok::kShrAssign: return BinOp::kShr;
    case Tok::kAmpAssign: return BinOp::kBitAnd;
    case Tok::kPipeAssign: return BinOp::kBitOr;
    case Tok::kCaretAssign: return BinOp::kBitXor;
    default: return std::nullopt;
  }
}

Error parse_error(std::string message, Position pos) {
  return make_error(ErrorKind::kParsing, std::move(message), pos);
}

// How a literal of the wrong type is named in "Expecting …, not …".
const char* literal_kind(const Node& n, bool for_iterable) {
  // A null result means no objection. Strings and arrays pass as iterables but not as conditions,
  // and booleans the other way round. The check sees only the node's own kind, so a variable or
  // call passes whatever it will evaluate to.
  switch (n.kind) {
    case NodeKind::kUnit: return "()";
    case NodeKind::kBool: return for_iterable ? "a boolean" : nullptr;
    case NodeKind::kInt: return "a number";
    case NodeKind::kFloat: return "a floating-point number";
    case NodeKind::kChar: return "a character";
    case NodeKind::kString:
    case NodeKind::kInterpolated: return for_iterable ? nullptr : "a string";
    case NodeKind::kArray: return for_iterable ? nullptr : "an array";
    case NodeKind::kMap: return "an object map";
    default: return nullptr;
  }
}

// Tokens an expression can start with (malformed tokens included: they
// are reported as the expression's error).
bool starts_expression(Tok t) {
  // Used by parse_jump to decide whether a value follows: before `;`, `}` or `,` there is none, so
  // `return;` yields a jump with a null value.
  switch (t) {
    case Tok::kInt: case Tok::kFloat: case Tok::kString: case Tok::kInterpString: case Tok::kChar:
    case Tok::kIdent: case Tok::kReserved: case Tok::kLexError: case Tok::kLParen: case Tok::kLBracket:
    case Tok::kLBrace: case Tok::kMapStart: case Tok::kPipe: case Tok::kOrOr: case Tok::kMinus: case Tok::kPlus:
    case Tok::kBang: case Tok::kRange: case Tok::kRangeIncl: case Tok::kTrue: case Tok::kFalse: case Tok::kIf:
    case Tok::kSwitch: case Tok::kDo: case Tok::kWhile: case Tok::kLoop: case Tok::kFor: case Tok::kThis:
      return true;
    default: return false;
  }
}

// The value of a literal expression (a switch label, or the target of an
// assignment to a constant value), if the node is one.
std::optional<Value> folded_constant(const Node& n);

// Context handed down the recursion by value: a callee's changes are not seen by its caller, so
// nothing has to be restored.
struct Settings {
  // Nesting depth, raised by level_up and held against max_depth_.
  int level = 0;
  // Permits `break` and `continue`. A closure body clears it and a function body starts from fresh
  // Settings, so neither inherits the loop around it.
  bool in_loop = false;
  // True only for the top-level statement list. parse_stmt clears it before descending, which
  // confines `fn` and `export` to that list.
  bool global = false;
  // Where level_up reports an expression that is nested too deeply.
  Position pos;
};

struct VarDecl {
  NameId name;
  bool is_const;
};

// One function body, closure body or the top level: what is declared in
// it and, for a closure, what it captures.
struct Frame {
  // Lets note_variable_use tell a closure, which captures unknown names, from a function body or
  // the top level, where the outward search stops.
  bool is_closure = false;
  // In order of declaration. A scope remembers the size at its start and shrinks the vector back
  // at its end, so entries must be added at the back only.
  std::vector<VarDecl> vars;
  // Each name appears once, with the position of its first use, in the order in which the captured
  // parameters are later laid out.
  std::vector<std::pair<NameId, Position>> captures;
};

// One instance serves one source: parse() moves script_ out to the caller and leaves the top-level
// frame in place.
class Parser {
 public:
  // The name table is held by reference and must outlive the parser. The ids stored in the nodes
  // come from it.
  Parser(std::string_view source, NameTable& names) : lexer_(source), names_(names) {}

  std::unique_ptr<Script> parse();

 private:
  // Tokens.
  const Token& peek() {
    // The reference returned is to the lookahead slot itself, so it shows another token once that
    // one has been taken and the next one peeked. Callers copy the kind or position they need
    // beyond that point.
    if (!has_peek_) {
      peeked_ = lexer_.next();
      has_peek_ = true;
    }
    return peeked_;
  }
  Token take() {
    // Fills the slot first if it is empty, so take() works with or without an earlier peek().
    peek();
    has_peek_ = false;
    return std::move(peeked_);
  }
  bool accept(Tok t) {
    if (peek().kind != t) return false;
    take();
    return true;
  }

  // Errors.
  [[noreturn]] void fail(std::string message, Position pos) { throw parse_error(std::move(message), pos); }
  [[noreturn]] void missing(const char* token, const std::string& what, Position pos) {
    fail(std::string("Expecting '") + token + "' " + what, pos);
  }
  [[noreturn]] void unexpected(const Token& t);
  // Returns a deeper copy of the settings. Siblings given level_up(s) share one depth, whereas a
  // loop that assigns the result back to s spends a level per turn.
  Settings level_up(Settings s) {
    // Two separate stops, the counted level and the state of the stack, give the same message, so
    // a script cannot tell which one it hit.
    if (++s.level > max_depth_) fail("Expression exceeds maximum complexity", s.pos);
    if (stack_exhausted()) fail("Expression exceeds maximum complexity", s.pos);
    return s;
  }

  // Statements.
  NodePtr parse_stmt(Settings s);
  NodePtr parse_block(Settings s, bool new_scope = true);
  void parse_fn_def(Settings s);
  NodePtr parse_let(Settings s, bool is_const);
  NodePtr parse_if(Settings s);
  NodePtr parse_switch(Settings s);
  NodePtr parse_while(Settings s, bool is_loop);
  NodePtr parse_do(Settings s);
  NodePtr parse_for(Settings s);
  NodePtr parse_try(Settings s);
  NodePtr parse_jump(Settings s, NodeKind kind);
  NodePtr parse_expr_stmt(Settings s);
  bool needs_semicolon(const Node& n) const;
  void parse_statements(Settings s, std::vector<NodePtr>& out, bool in_block);
  NodePtr parse_condition(Settings s);
  NameId parse_var_name(const char* what = nullptr);

  // Expressions.
  NodePtr parse_expr(Settings s);
  NodePtr parse_binary(NodePtr lhs, int parent_prec, Settings s);
  NodePtr parse_unary(Settings s);
  NodePtr parse_primary(Settings s);
  NodePtr parse_postfix(NodePtr lhs, Settings s);
  NodePtr parse_paren(Settings s);
  NodePtr parse_array(Settings s);
  NodePtr parse_map(Settings s);
  NodePtr parse_interpolated(Token first, Settings s);
  NodePtr parse_closure(Settings s);
  NodePtr parse_identifier(Token id, Settings s);
  void parse_call_args(CallNode& call, Settings s);
  NodePtr ensure_bool(NodePtr e);

  // Scopes.
  Frame& frame() { return frames_.back(); }
  // Adds an entry even when the name exists already: a redeclaration shadows the older one, which
  // reappears when the scope shrinks back.
  void declare(NameId name, bool is_const) { frame().vars.push_back({name, is_const}); }
  const VarDecl* find_local(NameId name) {
    // Searches the innermost frame only, newest first: after `const x = 1; let x = 2;` the `let`
    // is found and x may be assigned. The pointer points into the vector and does not survive a
    // later declare().
    for (auto it = frame().vars.rbegin(); it != frame().vars.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  void note_variable_use(NameId name, Position pos, size_t frame_index);

  Lexer lexer_;
  NameTable& names_;
  // Meaningful only while has_peek_ is true.
  Token peeked_;
  // Set by hand in parse_primary to put a token back, and cleared by hand in parse_interpolated to
  // drop one.
  bool has_peek_ = false;
  // Lowered or raised to kMaxFnExprDepth while a function body is parsed. Closures go by the limit
  // of the body they stand in.
  int max_depth_ = kMaxExprDepth;
  bool pipe_ends_expr_ = false;  // inside switch case labels
  // The first entry is the top level, so a size of 1 means the parser is outside any function or
  // closure, which is how `this` is checked.
  std::vector<Frame> frames_;
  std::unique_ptr<Script> script_;
  // Goes into each closure's generated name.
  int closure_counter_ = 0;
};

void Parser::unexpected(const Token& t) {
  // A kLexError token carries the whole message in its text, so that text is passed on as it is.
  // The other kinds get their wording here.
  switch (t.kind) {
    case Tok::kEof: fail("Script is incomplete", t.pos);
    case Tok::kLexError: fail(t.text, t.pos);
    case Tok::kReserved:
      fail("'" + t.text + "' is a reserved " + (is_identifier(t.text) ? "keyword" : "symbol"), t.pos);
    default: fail("Unexpected '" + token_text(t) + "'", t.pos);
  }
}

std::unique_ptr<Script> Parser::parse() {
  script_ = std::make_unique<Script>();
  // Must exist before the first statement, because frame() takes the last element without checking
  // that there is one.
  frames_.push_back(Frame{});
  Settings s;
  s.global = true;
  parse_statements(s, script_->stmts, false);
  // script_ is a member, not a local variable, so the unique_ptr has to be moved out explicitly.
  return std::move(script_);
}

// Statements up to the end of the script or, in a block, up to its `}`
// (left unread): `;` separates them and may be left out after the last one
// and after statements that end with a block.
void Parser::parse_statements(Settings s, std::vector<NodePtr>& out, bool in_block) {
  while (true) {
    const Token& t = peek();
    if (in_block && t.kind == Tok::kRBrace) return;
    if (t.kind == Tok::kEof) {
      if (in_block) missing("}", "to terminate this block", t.pos);
      return;
    }
    NodePtr stmt = parse_stmt(s);
    // Both cases have consumed at least one token, so the loop advances, and extra `;` are
    // accepted without an error.
    if (!stmt) continue;  // empty statement or function definition
    // Asked before the node is moved into the list on the next line.
    bool need_semi = needs_semicolon(*stmt);
    out.push_back(std::move(stmt));
    const Token& after = peek();
    if (after.kind == Tok::kSemicolon) {
      take();
    } else if (after.kind == (in_block ? Tok::kRBrace : Tok::kEof)) {
      // In a block the `}` stays in the lookahead slot for the caller, which relies on finding it
      // there.
      return;
    } else if (need_semi) {
      // A malformed token is reported as itself; otherwise `1 2` fails with a missing `;` at the
      // position of the 2.
      if (after.kind == Tok::kLexError) unexpected(after);
      missing(";", "to terminate this statement", after.pos);
    }
  }
}

bool Parser::needs_semicolon(const Node& n) const {
  // Goes by the outermost node: `if a { }` may stand without a `;`, while `let x = if a { 1 } else
  // { 2 }` is a let and needs one. A `do` loop falls under the default, since it ends with its
  // condition and not with a block.
  switch (n.kind) {
    case NodeKind::kIf: case NodeKind::kSwitch: case NodeKind::kWhile: case NodeKind::kLoop:
    case NodeKind::kFor: case NodeKind::kBlock: case NodeKind::kTryCatch:
      return false;
    default: return true;
  }
}

// stmt := ";" | fn_def | let | const | if | switch | while | loop | do | for
//       | break | continue | return | throw | try | import | export | block
//       | expr [ assign_op expr ]
NodePtr Parser::parse_stmt(Settings s) {
  const Token& t = peek();
  s.pos = t.pos;
  switch (t.kind) {
    case Tok::kSemicolon: take(); return nullptr;
    case Tok::kFn:
    case Tok::kPrivate:
      // Definitions are dealt with before level_up and before the global flag is cleared, so they
      // cost no level and still see whether they stand at the top.
      if (!s.global)
        fail("Function definitions must be at global level and cannot be inside a block or another function",
             t.pos);
      parse_fn_def(s);
      return nullptr;
    default: break;
  }
  s = level_up(s);
  // The flag is kept aside for `export` below, then cleared so that nothing nested in this
  // statement counts as global.
  bool global = s.global;
  s.global = false;
  // A statement that opens with a block keyword ends at its block: in `if a { } -1` the `-1` is a
  // statement of its own. The same `if` met through parse_expr is an operand, and the minus would
  // continue the expression.
  switch (peek().kind) {
    case Tok::kLBrace: return parse_block(s);
    case Tok::kLet: return parse_let(s, false);
    case Tok::kConst: return parse_let(s, true);
    case Tok::kIf: return parse_if(s);
    case Tok::kSwitch: return parse_switch(s);
    case Tok::kWhile: return parse_while(s, false);
    case Tok::kLoop: return parse_while(s, true);
    case Tok::kDo: return parse_do(s);
    case Tok::kFor: return parse_for(s);
    case Tok::kTry: return parse_try(s);
    case Tok::kBreak:
    case Tok::kContinue: {
      if (!s.in_loop) fail("Break statement should only be used inside a loop", peek().pos);
      return parse_jump(s, peek().kind == Tok::kBreak ? NodeKind::kBreak : NodeKind::kContinue);
    }
    case Tok::kReturn: return parse_jump(s, NodeKind::kReturn);
    case Tok::kThrow: return parse_jump(s, NodeKind::kThrow);
    case Tok::kImport: {
      Position pos = take().pos;
      NodePtr path = parse_expr(s);
      if (accept(Tok::kAs)) parse_var_name();
      return std::make_unique<ImportNode>(NodeKind::kImport, pos, std::move(path));
    }
    case Tok::kExport: {
      take();
      if (!global) fail("Export statement can only appear at global level", s.pos);
      Token name = take();
      if (name.kind != Tok::kIdent) missing("name", "of a variable to export", name.pos);
      NameId id = names_.intern(name.text);
      // The variable node is built directly, without note_variable_use; at global level there is
      // no closure frame that could capture it.
      auto var = std::make_unique<VariableNode>(NodeKind::kVariable, name.pos, id, name.text);
      if (accept(Tok::kAs)) parse_var_name();
      return std::make_unique<ImportNode>(NodeKind::kExport, name.pos, std::move(var));
    }
    default: return parse_expr_stmt(s);
  }
}

// A value follows `break`, `return` and `throw` when an expression can
// start at the next token: `throw throw`, `_ => break,` carry none.
NodePtr Parser::parse_jump(Settings s, NodeKind kind) {
  Position pos = take().pos;
  NodePtr value;
  // `continue` takes no value even when an expression follows; that token is left for the caller,
  // which then asks for its separator.
  if (kind != NodeKind::kContinue && starts_expression(peek().kind)) value = parse_expr(s);
  return std::make_unique<JumpNode>(kind, pos, std::move(value));
}

NodePtr Parser::parse_expr_stmt(Settings s) {
  // The target is first read as an ordinary expression and becomes an assignment only if an
  // assignment token follows. Since this happens at statement level only, `a = b = 1` takes `b` as
  // the value and then fails for want of a `;` at the second `=`.
  NodePtr lhs = parse_expr(s);
  Tok t = peek().kind;
  auto op = compound_op(t);
  if (t != Tok::kAssign && !op) return lhs;
  Position op_pos = take().pos;
  // The value is read before the target is checked, as Rhai does: in
  // `1 =< 2` the stray `<` is the error, not the constant target.
  NodePtr rhs = parse_expr(s);
  // The target must be a variable or `this`, or an index/property chain on
  // one. A method call in a chain is no place to assign to; the error
  // points at the call nearest the root.
  const Node* root = lhs.get();
  const Node* call = nullptr;
  // Walks from the outermost step towards the root, overwriting `call` each time. For `a.f().b.g()
  // = 1` it meets g first and f last, so f is the one reported.
  while (root->kind == NodeKind::kIndex || root->kind == NodeKind::kProperty || root->kind == NodeKind::kMethodCall) {
    switch (root->kind) {
      case NodeKind::kIndex: root = static_cast<const IndexNode*>(root)->object.get(); break;
      case NodeKind::kProperty: root = static_cast<const PropertyNode*>(root)->object.get(); break;
      default:
        call = root;
        root = static_cast<const CallNode*>(root)->object.get();
    }
  }
  if (call) fail("Expression cannot be assigned to", call->pos);
  switch (root->kind) {
    case NodeKind::kVariable: {
      // Constness is checked only when the whole target is the variable: `c = 1` fails for a
      // constant c, while `c.x = 1` and `c[0] = 1` pass this point.
      if (root == lhs.get()) {
        auto* var = static_cast<const VariableNode*>(root);
        const VarDecl* decl = find_local(var->name);
        if (decl && decl->is_const) fail("Cannot assign to constant " + var->text, var->pos);
      }
      break;
    }
    case NodeKind::kThis: break;
    case NodeKind::kAnd: case NodeKind::kOr: case NodeKind::kCoalesce:
      // In `a && b = 1` the `=` was probably meant as `==`. A compound operator such as `+=`
      // cannot be that slip, so it gets the general message.
      if (root == lhs.get() && !op) fail("Possibly a typo of '=='?", op_pos);
      fail("Expression cannot be assigned to", root == lhs.get() ? root->pos : root->value_pos());
    default:
      // Literals and constant arrays or maps get a message of their own, so `[1, 2] = x` is called
      // a constant value and `f() = x` is not.
      if (root == lhs.get() && folded_constant(*root)) fail("Cannot assign to a constant value", lhs->start());
      fail("Expression cannot be assigned to", root->value_pos());
  }
  // For a plain `=` the flag is false and kAdd merely fills the operator field.
  return std::make_unique<AssignNode>(op_pos, std::move(lhs), std::move(rhs), op.has_value(),
                                      op.value_or(BinOp::kAdd));
}

// block := "{" { stmt } "}"
NodePtr Parser::parse_block(Settings s, bool new_scope) {
  // new_scope is false for a function body, whose frame parse_fn_def pops as a whole, so no names
  // need to be dropped here.
  const Token& open = peek();
  if (open.kind != Tok::kLBrace) missing("{", "to start a statement block", open.pos);
  s.pos = open.pos;
  auto block = std::make_unique<BlockNode>(NodeKind::kBlock, take().pos);
  s = level_up(s);
  s.global = false;
  size_t mark = frame().vars.size();
  // Returns for a block only with the `}` as the next token, because the end of the script throws
  // inside; the take() below can therefore discard it unchecked.
  parse_statements(s, block->stmts, true);
  take();  // }
  // Forgets the names declared in the block, so that outer ones they shadowed are found again.
  if (new_scope) frame().vars.resize(mark);
  return block;
}

NameId Parser::parse_var_name(const char* what) {
  // Takes the token before judging it, so callers need no peek of their own. Except for a good
  // name, each path ends in a throw.
  Token t = take();
  if (t.kind == Tok::kIdent) {
    if (is_keyword_function(t.text)) fail("'" + t.text + "' is a reserved keyword", t.pos);
    return names_.intern(t.text);
  }
  if (t.kind == Tok::kLexError || t.kind == Tok::kReserved) unexpected(t);
  if (t.kind == Tok::kThis) fail("'this' is a reserved keyword", t.pos);
  fail(what ? what : "Expecting name of a variable", t.pos);
}

// fn_def := ["private"] "fn" NAME "(" [ NAME { "," NAME } ] ")" block
void Parser::parse_fn_def(Settings s) {
  if (accept(Tok::kPrivate) && peek().kind != Tok::kFn) missing("fn", "to start a function definition", peek().pos);
  // Kept for the duplicate check at the end, which reports at `fn` and not at the name.
  Position fn_pos = take().pos;
  // A reserved word or symbol is named as such; anything else that is not
  // a name (a number, `_`, a malformed token) is simply not a name.
  Token name = take();
  if (name.kind == Tok::kReserved) unexpected(name);
  if (name.kind == Tok::kThis || (name.kind == Tok::kIdent && is_keyword_function(name.text)))
    fail("'" + token_text(name) + "' is a reserved keyword", name.pos);
  if (name.kind != Tok::kIdent) fail("Expecting function name in function declaration", name.pos);
  auto def = std::make_shared<FnDef>();
  def->name = name.text;
  def->pos = name.pos;
  if (peek().kind != Tok::kLParen) fail("Expecting parameters for function '" + name.text + "'", peek().pos);
  take();
  // Collects the parameters as the body's first variables. It is not marked as a closure, so an
  // outer name used in the body is not captured.
  Frame fn_frame;
  if (!accept(Tok::kRParen)) {
    while (true) {
      Token p = take();
      if (p.kind == Tok::kIdent) {
        if (is_keyword_function(p.text)) fail("'" + p.text + "' is a reserved keyword", p.pos);
        NameId id = names_.intern(p.text);
        // Parameters are compared by interned id, so the second `a` in `fn f(a, a)` is caught at
        // its own position.
        for (NameId existing : def->params)
          if (existing == id) fail("Duplicated parameter " + p.text + " for function " + name.text, p.pos);
        def->params.push_back(id);
        fn_frame.vars.push_back({id, false});
      } else if (p.kind == Tok::kLexError || p.kind == Tok::kReserved) {
        unexpected(p);
      } else if (p.kind == Tok::kThis) {
        fail("'this' is a reserved keyword", p.pos);
      } else {
        missing(")", "to close the parameters list of function '" + name.text + "'", p.pos);
      }
      Token sep = take();
      if (sep.kind == Tok::kRParen) break;
      if (sep.kind == Tok::kLexError) unexpected(sep);
      if (sep.kind != Tok::kComma)
        missing(",", "to separate the parameters of function '" + name.text + "'", sep.pos);
      // Allows a trailing comma, as in `fn f(a, b,)`.
      if (accept(Tok::kRParen)) break;
    }
  }
  if (peek().kind != Tok::kLBrace) fail("Expecting body statement block for function " + def->name, peek().pos);
  frames_.push_back(std::move(fn_frame));
  // Put back by hand after the body. A throw in between skips that, which does no harm because it
  // ends the whole parse.
  int saved_max = max_depth_;
  max_depth_ = kMaxFnExprDepth;
  // The body block starts at level 0, one below a block statement at the
  // top level, whose statement is a level of its own: 14 nested
  // parentheses fit in a function body, 15 do not.
  Settings body;
  body.pos = peek().pos;
  def->body = parse_block(body, false);
  max_depth_ = saved_max;
  frames_.pop_back();
  // Checked once the whole definition has parsed, at its `fn`.
  if (script_->find(def->name, def->params.size())) {
    size_t n = def->params.size();
    std::string count = n == 0 ? "no parameters" : n == 1 ? "1 parameter" : std::to_string(n) + " parameters";
    fail("Function " + def->name + " with " + count + " already exists", fn_pos);
  }
  // The index holds a raw pointer while `functions` owns the definition, so the pointer is taken
  // before the move below. It stays good when the vector grows, since only the shared pointers
  // move.
  script_->by_name[def->name].push_back(def.get());
  script_->functions.push_back(std::move(def));
}

// let := ("let" | "const") NAME [ "=" expr ]
NodePtr Parser::parse_let(Settings s, bool is_const) {
  take();
  s = level_up(s);
  Position pos = peek().pos;
  NameId name = parse_var_name();
  NodePtr value;
  // The value is parsed before the name is declared, so in `let x = x + 1` the right-hand x is the
  // earlier one, and inside a closure it is captured. Without `=` the value stays null.
  if (accept(Tok::kAssign)) value = parse_expr(s);
  declare(name, is_const);
  return std::make_unique<LetNode>(pos, name, std::move(value), is_const);
}

NodePtr Parser::ensure_bool(NodePtr e) {
  // Hands the node back unchanged when it passes, so calls can be wrapped around an operand in
  // place.
  if (const char* kind = literal_kind(*e, false))
    fail(std::string("Expecting a boolean expression, not ") + kind, e->start());
  return e;
}

// A condition of if/while/do/switch guards: a boolean expression, not a
// block and not followed by `=`.
NodePtr Parser::parse_condition(Settings s) {
  // Without this test the `{` would be read as a block expression and taken for the condition.
  if (peek().kind == Tok::kLBrace) fail("Expecting a boolean expression", peek().pos);
  NodePtr cond = ensure_bool(parse_expr(s));
  if (peek().kind == Tok::kAssign) fail("Possibly a typo of '=='?", peek().pos);
  return cond;
}

// if := "if" expr block [ "else" ( if | block ) ]
NodePtr Parser::parse_if(Settings s) {
  auto node = std::make_unique<IfNode>(take().pos);
  s.pos = node->pos;
  node->cond = parse_condition(level_up(s));
  node->then_branch = parse_block(level_up(s));
  if (accept(Tok::kElse)) {
    if (peek().kind == Tok::kIf) {
      // An `else if` is stored as an IfNode in the else branch, one level deeper each time, so a
      // long chain also counts towards the depth limit.
      node->else_branch = parse_if(level_up(s));
    } else {
      node->else_branch = parse_block(level_up(s));
    }
  }
  return node;
}

std::optional<Value> folded_constant(const Node& n) {
  // Works on the tree without changing it and returns a fresh value. One part that is not constant
  // makes the whole result nullopt; interpolated strings, variables and calls fall under the
  // default.
  switch (n.kind) {
    case NodeKind::kUnit: case NodeKind::kBool: case NodeKind::kInt: case NodeKind::kFloat:
    case NodeKind::kChar: case NodeKind::kString:
      return static_cast<const LiteralNode&>(n).value;
    case NodeKind::kUnary: {
      auto& u = static_cast<const UnaryNode&>(n);
      auto v = folded_constant(*u.operand);
      if (!v) return std::nullopt;
      // Negating INT64_MIN would overflow, so that case is treated as not constant.
      if (u.op == UnaryOp::kNeg && v->is_int() && v->as_int() != INT64_MIN) return Value(-v->as_int());
      if (u.op == UnaryOp::kNeg && v->is_float()) return Value(-v->as_float());
      if (u.op == UnaryOp::kPlus && (v->is_int() || v->is_float())) return v;
      if (u.op == UnaryOp::kNot && v->is_bool()) return Value(!v->as_bool());
      return std::nullopt;
    }
    case NodeKind::kArray: {
      // An empty array literal passes through the loop untouched and counts as a constant.
      Array items;
      for (auto& item : static_cast<const ListNode&>(n).items) {
        auto v = folded_constant(*item);
        if (!v) return std::nullopt;
        items.push_back(std::move(*v));
      }
      return Value(std::move(items));
    }
    case NodeKind::kMap: {
      Map items;
      for (auto& [k, item] : static_cast<const MapNode&>(n).entries) {
        auto v = folded_constant(*item);
        if (!v) return std::nullopt;
        items[k] = std::move(*v);
      }
      return Value(std::move(items));
    }
    default: return std::nullopt;
  }
}

// switch := "switch" expr "{" case { "," case } [","] "}"
// case   := ( "_" | literal { "|" literal } [ "if" expr ] ) "=>" stmt
NodePtr Parser::parse_switch(Settings s) {
  auto node = std::make_unique<SwitchNode>(take().pos);
  s.pos = node->pos;
  s = level_up(s);
  node->value = parse_expr(s);
  if (peek().kind != Tok::kLBrace) missing("{", "to start a switch block", peek().pos);
  take();
  bool seen_range = false;
  // Doubles as the flag for a default case already seen: once it is set, anything but the closing
  // `}` is an error reported at the `_`.
  Position default_pos;
  while (true) {
    const Token& t = peek();
    if (t.kind == Tok::kRBrace) {
      take();
      break;
    }
    if (t.kind == Tok::kEof) missing("}", "to end this switch block", t.pos);
    if (!default_pos.is_none()) fail("Default switch case must be the last", default_pos);
    std::vector<SwitchCase> labels;
    bool is_default = false;
    if (t.kind == Tok::kUnderscore) {
      default_pos = take().pos;
      is_default = true;
      if (peek().kind == Tok::kIf) fail("Default switch case cannot have condition", peek().pos);
    } else {
      while (true) {
        // Makes `|` end an expression, so `1 | 2 =>` is read as two labels and not as a bitwise
        // or. The old value is saved because a switch can stand inside another one's label.
        bool saved = pipe_ends_expr_;
        pipe_ends_expr_ = true;
        NodePtr label = parse_expr(s);
        pipe_ends_expr_ = saved;
        SwitchCase c;
        if (label->kind == NodeKind::kBinary) {
          auto& b = static_cast<BinaryNode&>(*label);
          // Only ranges between two constant integers become range cases. In `1.. =>` the missing
          // end is (), so the label stays a binary expression, which folded_constant rejects
          // below.
          auto lo = folded_constant(*b.lhs), hi = folded_constant(*b.rhs);
          if ((b.op == BinOp::kRange || b.op == BinOp::kRangeIncl) && lo && hi && lo->is_int() && hi->is_int()) {
            c.is_range = true;
            c.inclusive = b.op == BinOp::kRangeIncl;
            c.range_start = lo->as_int();
            c.range_end = hi->as_int();
          }
        }
        if (!c.is_range) {
          auto v = folded_constant(*label);
          if (!v) fail("Expecting a literal expression", label->start());
          // Strings, booleans and other labels may still follow a range; only integers and floats
          // may not.
          if (seen_range && (v->is_int() || v->is_float()))
            fail("Numeric switch case cannot follow a range case", label->start());
          c.label = std::move(*v);
        } else {
          seen_range = true;
        }
        labels.push_back(std::move(c));
        if (!accept(Tok::kPipe)) break;
      }
    }
    // One guard serves the whole arm, whichever of its labels matches; null means there is none.
    NodePtr guard;
    if (!is_default && accept(Tok::kIf)) guard = parse_condition(s);
    if (peek().kind != Tok::kDoubleArrow) missing("=>", "in this switch case", peek().pos);
    take();
    // A case's action is a statement (`_ => throw "bad"`, `1 => { … }`);
    // one that ends with a block needs no comma after it.
    Position body_pos = peek().pos;
    NodePtr body = parse_stmt(s);
    // An empty statement as the action, as in `1 => ;`, gives the arm the value ().
    if (!body) body = std::make_unique<LiteralNode>(NodeKind::kUnit, body_pos, Value());
    bool need_comma = needs_semicolon(*body);
    const Token& after = peek();
    if (after.kind == Tok::kComma) {
      take();
    } else if (after.kind != Tok::kRBrace && need_comma) {
      if (after.kind == Tok::kEof) missing("}", "to end this switch block", after.pos);
      if (after.kind == Tok::kLexError) unexpected(after);
      missing(",", "to separate the items in this switch block", after.pos);
    }
    if (is_default) {
      // The default body has its own field and gets no entry in cases or arms.
      node->default_body = std::move(body);
      continue;
    }
    for (auto& c : labels) {
      // This is the index the arm will have once it is pushed below, so it must be read first. For
      // `1 | 2 => x` as the first arm, both cases get index 0 and share one body.
      c.arm = node->arms.size();
      node->cases.push_back(std::move(c));
    }
    node->arms.push_back(SwitchArm{std::move(guard), std::move(body)});
  }
  // Exact-match cases are tried before range cases.
  std::stable_partition(node->cases.begin(), node->cases.end(), [](const SwitchCase& c) { return !c.is_range; });
  return node;
}

// while := "while" expr block ; loop := "loop" block
NodePtr Parser::parse_while(Settings s, bool is_loop) {
  auto node = std::make_unique<LoopNode>(is_loop ? NodeKind::kLoop : NodeKind::kWhile, take().pos);
  s.pos = node->pos;
  if (!is_loop) node->cond = parse_condition(level_up(s));
  // Set after the condition has been read, so a `break` inside the condition is judged by the loop
  // around this one, if there is one.
  s.in_loop = true;
  node->body = parse_block(level_up(s));
  return node;
}

// do := "do" block ( "while" | "until" ) expr
NodePtr Parser::parse_do(Settings s) {
  auto node = std::make_unique<LoopNode>(NodeKind::kDo, take().pos);
  s.pos = node->pos;
  // A copy, so that the condition parsed after the body does not count as inside the loop.
  Settings body = s;
  body.in_loop = true;
  node->body = parse_block(level_up(body));
  Token t = take();
  if (t.kind == Tok::kUntil) {
    // The condition is stored as written and not negated; this flag alone tells `until x` from
    // `while x`.
    node->until = true;
  } else if (t.kind != Tok::kWhile) {
    if (t.kind == Tok::kLexError) unexpected(t);
    missing("while", "for the do statement", t.pos);
  }
  node->cond = parse_condition(level_up(s));
  return node;
}

// for := "for" ( NAME | "(" NAME "," NAME ")" ) "in" expr block
NodePtr Parser::parse_for(Settings s) {
  auto node = std::make_unique<ForNode>(take().pos);
  s.pos = node->pos;
  if (accept(Tok::kLParen)) {
    node->var = parse_var_name();
    if (peek().kind != Tok::kComma) missing(",", "after the iteration variable name", peek().pos);
    take();
    node->counter = parse_var_name();
    node->has_counter = true;
    if (peek().kind != Tok::kRParen) missing(")", "to close the iteration variables", peek().pos);
    take();
  } else {
    node->var = parse_var_name();
  }
  if (peek().kind != Tok::kIn) missing("in", "after the iteration variable", peek().pos);
  take();
  if (peek().kind == Tok::kLBrace) fail("Expecting a boolean expression", peek().pos);
  // Parsed before the loop variables are declared, so in `for x in x { }` the second x is the
  // outer one.
  node->iterable = parse_expr(level_up(s));
  if (const char* kind = literal_kind(*node->iterable, true))
    fail(std::string("Expecting an iterable value, not ") + kind, node->iterable->start());
  // Taken before the loop variables are added, so they vanish together with the loop.
  size_t mark = frame().vars.size();
  declare(node->var, false);
  if (node->has_counter) declare(node->counter, false);
  s.in_loop = true;
  node->body = parse_block(level_up(s));
  frame().vars.resize(mark);
  return node;
}

// try := "try" block "catch" [ "(" NAME ")" ] block
NodePtr Parser::parse_try(Settings s) {
  auto node = std::make_unique<TryNode>(take().pos);
  s.pos = node->pos;
  node->body = parse_block(level_up(s));
  if (peek().kind != Tok::kCatch) missing("catch", "for the 'try' statement", peek().pos);
  take();
  // The catch variable is declared after the try body has been parsed, so only the handler sees
  // it.
  size_t mark = frame().vars.size();
  if (accept(Tok::kLParen)) {
    node->var = parse_var_name();
    node->has_var = true;
    declare(node->var, false);
    if (peek().kind != Tok::kRParen) missing(")", "to enclose the catch variable", peek().pos);
    take();
  }
  node->handler = parse_block(level_up(s));
  frame().vars.resize(mark);
  return node;
}

// expr := unary { BINOP unary }
NodePtr Parser::parse_expr(Settings s) {
  s.pos = peek().pos;
  s = level_up(s);
  NodePtr lhs = parse_unary(s);
  // The starting value 1 lies below the lowest real precedence, 30, so this call accepts any
  // binary operator.
  return parse_binary(std::move(lhs), 1, s);
}

// Folds operators into lhs as long as they bind tighter than parent_prec. In `1 + 2 * 3` the `*`
// (180) beats `+` (150), so a nested call turns the 2 into `2 * 3` first. In `1 - 2 - 3` the
// precedences tie and the loop builds `(1 - 2) - 3`. `**` ties to the right: `2 ** 3 ** 2` is `2
// ** (3 ** 2)`.
NodePtr Parser::parse_binary(NodePtr lhs, int parent_prec, Settings s) {
  s.pos = lhs->start();
  while (true) {
    const Token& t = peek();
    // A reserved symbol after an operand can only be meant as an operator. A reserved word is left
    // for the caller to report.
    if (t.kind == Tok::kReserved && !is_identifier(t.text)) fail("Unknown operator: '" + t.text + "'", t.pos);
    // Other malformed tokens have precedence 0 and end the expression; the caller then reports
    // them in its own context.
    if (t.kind == Tok::kLexError && t.text.find("is not a valid") != std::string::npos) unexpected(t);
    int prec = (t.kind == Tok::kPipe && pipe_ends_expr_) ? 0 : precedence(t.kind);
    bool right = t.kind == Tok::kPow;
    if (prec == 0 || prec < parent_prec || (prec == parent_prec && !right)) return lhs;
    Token op = take();
    NodePtr rhs;
    Tok next_kind = peek().kind;
    // Jumps are not expressions otherwise, so they are let in here as the right-hand side. `break`
    // and `continue` outside a loop go on to parse_unary instead and fail as unexpected tokens.
    if (op.kind == Tok::kDoubleQuestion &&
        (next_kind == Tok::kReturn || next_kind == Tok::kThrow ||
         ((next_kind == Tok::kBreak || next_kind == Tok::kContinue) && s.in_loop))) {
      // `x ?? return`, `x ?? break` … leave when x is ().
      NodeKind kind = next_kind == Tok::kReturn ? NodeKind::kReturn
                      : next_kind == Tok::kThrow ? NodeKind::kThrow
                      : next_kind == Tok::kBreak ? NodeKind::kBreak
                                                : NodeKind::kContinue;
      rhs = parse_jump(s, kind);
    } else if ((op.kind == Tok::kRange || op.kind == Tok::kRangeIncl) &&
               (next_kind == Tok::kRParen || next_kind == Tok::kRBracket || next_kind == Tok::kComma ||
                next_kind == Tok::kSemicolon || next_kind == Tok::kRBrace || next_kind == Tok::kDoubleArrow)) {
      // `5..` and `5..=` run to the largest integer: the missing end is ()
      // (at the end of the script the range is incomplete instead).
      rhs = std::make_unique<LiteralNode>(NodeKind::kUnit, peek().pos, Value());
    } else {
      rhs = parse_unary(s);
    }
    const Token& next = peek();
    int next_prec = (next.kind == Tok::kPipe && pipe_ends_expr_) ? 0 : precedence(next.kind);
    // The operand just read belongs to the next operator if that one binds tighter, or if both are
    // `**`.
    if ((prec == next_prec && next.kind == Tok::kPow) || prec < next_prec) rhs = parse_binary(std::move(rhs), prec, s);
    // s keeps the raised level for the next turn. A flat chain such as `1 + 1 + 1` builds a tree
    // that leans left and is as deep as it is long, so its length must count as depth.
    s = level_up(s);
    s.pos = op.pos;
    switch (op.kind) {
      case Tok::kAndAnd:
      case Tok::kOrOr:
        lhs = std::make_unique<BinaryNode>(op.kind == Tok::kAndAnd ? NodeKind::kAnd : NodeKind::kOr, op.pos,
                                           BinOp::kEq, ensure_bool(std::move(lhs)), ensure_bool(std::move(rhs)));
        break;
      case Tok::kDoubleQuestion:
        lhs = std::make_unique<BinaryNode>(NodeKind::kCoalesce, op.pos, BinOp::kEq, std::move(lhs), std::move(rhs));
        break;
      default:
        lhs = std::make_unique<BinaryNode>(NodeKind::kBinary, op.pos, *binop_of(op.kind), std::move(lhs),
                                           std::move(rhs));
    }
  }
}

// operand := { "-" | "+" | "!" } postfix
NodePtr Parser::parse_unary(Settings s) {
  // The operand is another unary and not a whole expression, so a sign binds tighter than any
  // binary operator: `-a ** 2` is `(-a) ** 2`. Postfix steps bind tighter still, so `-a.b` negates
  // the property.
  const Token& t = peek();
  s.pos = t.pos;
  UnaryOp op;
  switch (t.kind) {
    case Tok::kMinus: op = UnaryOp::kNeg; break;
    case Tok::kPlus: op = UnaryOp::kPlus; break;
    case Tok::kBang: op = UnaryOp::kNot; break;
    case Tok::kRange:
    case Tok::kRangeIncl: {
      // `..5` starts at 0: the missing start is ().
      Token range = take();
      auto start = std::make_unique<LiteralNode>(NodeKind::kUnit, range.pos, Value());
      NodePtr end = parse_unary(level_up(s));
      return std::make_unique<BinaryNode>(NodeKind::kBinary, range.pos, *binop_of(range.kind), std::move(start),
                                          std::move(end));
    }
    default: return parse_primary(s);
  }
  Position pos = take().pos;
  NodePtr operand = parse_unary(level_up(s));
  // Fold the sign of number literals, as Rhai does.
  if (op == UnaryOp::kNeg && operand->kind == NodeKind::kInt) {
    Int v = static_cast<LiteralNode&>(*operand).value.as_int();
    // INT64_MIN has no positive counterpart in 64 bits, so its negation becomes a float,
    // 9223372036854775808.0, which is exact because it is a power of two.
    if (v != INT64_MIN) return std::make_unique<LiteralNode>(NodeKind::kInt, pos, Value(-v));
    return std::make_unique<LiteralNode>(NodeKind::kFloat, pos, Value(-static_cast<double>(v)));
  }
  if (op == UnaryOp::kNeg && operand->kind == NodeKind::kFloat)
    return std::make_unique<LiteralNode>(NodeKind::kFloat, pos,
                                         Value(-static_cast<LiteralNode&>(*operand).value.as_float()));
  if (op == UnaryOp::kPlus && (operand->kind == NodeKind::kInt || operand->kind == NodeKind::kFloat)) {
    // The plus sign leaves no node behind; the literal only takes over its position.
    operand->pos = pos;
    return operand;
  }
  return std::make_unique<UnaryNode>(pos, op, std::move(operand));
}

NodePtr Parser::parse_primary(Settings s) {
  Token t = take();
  s.pos = t.pos;
  NodePtr node;
  switch (t.kind) {
    case Tok::kInt: node = std::make_unique<LiteralNode>(NodeKind::kInt, t.pos, Value(t.int_value)); break;
    case Tok::kFloat: node = std::make_unique<LiteralNode>(NodeKind::kFloat, t.pos, Value(t.float_value)); break;
    case Tok::kString:
      node = std::make_unique<LiteralNode>(NodeKind::kString, t.pos, Value(std::move(t.text)));
      break;
    case Tok::kChar:
      node = std::make_unique<LiteralNode>(NodeKind::kChar, t.pos, Value::from_char(t.char_value));
      break;
    case Tok::kTrue: node = std::make_unique<LiteralNode>(NodeKind::kBool, t.pos, Value(true)); break;
    case Tok::kFalse: node = std::make_unique<LiteralNode>(NodeKind::kBool, t.pos, Value(false)); break;
    case Tok::kInterpString: node = parse_interpolated(std::move(t), s); break;
    case Tok::kLParen:
      if (accept(Tok::kRParen)) {
        node = std::make_unique<LiteralNode>(NodeKind::kUnit, t.pos, Value());
      } else {
        node = parse_paren(s);
      }
      break;
    case Tok::kLBracket: node = parse_array(s); node->pos = t.pos; break;
    case Tok::kMapStart: node = parse_map(s); node->pos = t.pos; break;
    case Tok::kPipe:
    case Tok::kOrOr:
      // Puts the token back, because parse_closure takes the opening bar itself. The slot is free,
      // as nothing has been peeked since the take() above. Returning here skips parse_postfix: in
      // `|x| x.f()` the call belongs to the body.
      has_peek_ = true;
      peeked_ = std::move(t);
      return parse_closure(s);
    case Tok::kIdent: node = parse_identifier(std::move(t), s); break;
    case Tok::kThis:
      // Only function and closure bodies have a `this`.
      if (frames_.size() == 1) fail("'this' can only be used in functions", t.pos);
      node = std::make_unique<VariableNode>(NodeKind::kThis, t.pos, 0, "this");
      break;
    case Tok::kLBrace:
    case Tok::kIf:
    case Tok::kSwitch:
    case Tok::kWhile:
    case Tok::kLoop:
    case Tok::kDo:
    case Tok::kFor: {
      // Put back for the same reason: each of these methods takes its own keyword. They return
      // without parse_postfix, so a `.` or `[` after the closing brace does not attach unless the
      // whole is put in parentheses.
      has_peek_ = true;
      peeked_ = std::move(t);
      switch (peeked_.kind) {
        case Tok::kLBrace: return parse_block(s);
        case Tok::kIf: return parse_if(s);
        case Tok::kSwitch: return parse_switch(s);
        case Tok::kWhile: return parse_while(s, false);
        case Tok::kLoop: return parse_while(s, true);
        case Tok::kDo: return parse_do(s);
        default: return parse_for(s);
      }
    }
    // Does not return, so node is set whenever the line below the switch is reached.
    default: unexpected(t);
  }
  return parse_postfix(std::move(node), s);
}

NodePtr Parser::parse_paren(Settings s) {
  // Parentheses leave no node; the grouping shows only in the shape of the tree, and the position
  // is that of the inner expression.
  NodePtr e = parse_expr(level_up(s));
  Token close = take();
  if (close.kind == Tok::kRParen) return e;
  if (close.kind == Tok::kLexError) unexpected(close);
  missing(")", "for a matching ( in this expression", close.pos);
}

NodePtr Parser::parse_array(Settings s) {
  auto node = std::make_unique<ListNode>(NodeKind::kArray, s.pos);
  s = level_up(s);
  const std::string kMissing = "to end this array literal";
  while (true) {
    const Token& t = peek();
    // Tested at the top of each turn, which admits both `[]` and a trailing comma as in `[1, 2,]`.
    if (t.kind == Tok::kRBracket) {
      take();
      break;
    }
    if (t.kind == Tok::kEof) missing("]", kMissing, t.pos);
    node->items.push_back(parse_expr(s));
    const Token& sep = peek();
    if (sep.kind == Tok::kComma) {
      take();
    } else if (sep.kind != Tok::kRBracket) {
      if (sep.kind == Tok::kEof) missing("]", kMissing, sep.pos);
      if (sep.kind == Tok::kLexError) unexpected(sep);
      missing(",", "to separate the items of this array literal", sep.pos);
    }
  }
  return node;
}

NodePtr Parser::parse_map(Settings s) {
  auto node = std::make_unique<MapNode>(NodeKind::kMap, s.pos);
  s = level_up(s);
  const std::string kMissing = "to end this object map literal";
  while (true) {
    if (peek().kind == Tok::kRBrace) {
      take();
      break;
    }
    Token key = take();
    if (key.kind == Tok::kIdent || key.kind == Tok::kString) {
      // Names and quoted strings are compared by text alone, so `#{a: 1, "a": 2}` is a duplicate.
      for (auto& [k, v] : node->entries)
        if (k == key.text) fail("Duplicated property for object map literal: " + key.text, key.pos);
    } else if (key.kind == Tok::kLexError) {
      unexpected(key);
    } else if (key.kind == Tok::kReserved && is_identifier(key.text)) {
      // Reserved words are named as such. Any other token that cannot be a key asks for the
      // missing `}` at the first entry or at the end of the script, and for a property name later
      // on.
      unexpected(key);
    } else if (key.kind == Tok::kEof || node->entries.empty()) {
      missing("}", kMissing, key.pos);
    } else {
      fail("Expecting name of a property", key.pos);
    }
    Token colon = take();
    if (colon.kind == Tok::kLexError) unexpected(colon);
    if (colon.kind != Tok::kColon)
      missing(":", "to follow the property '" + key.text + "' in this object map literal", colon.pos);
    NodePtr value = parse_expr(s);
    node->entries.emplace_back(std::move(key.text), std::move(value));
    const Token& sep = peek();
    if (sep.kind == Tok::kComma) {
      take();
    } else if (sep.kind != Tok::kRBrace) {
      // A name here looks like the next key, so `#{a: 1 b: 2}` asks for the comma; other tokens
      // ask for the closing brace.
      if (sep.kind == Tok::kIdent) missing(",", "to separate the items of this object map literal", sep.pos);
      if (sep.kind == Tok::kLexError) unexpected(sep);
      missing("}", kMissing, sep.pos);
    }
  }
  return node;
}

// A back-tick string with `${ … }` blocks, alternating text and blocks.
NodePtr Parser::parse_interpolated(Token first, Settings s) {
  auto node = std::make_unique<ListNode>(NodeKind::kInterpolated, first.pos);
  Position start = first.pos;
  s = level_up(s);
  s.global = false;
  Token segment = std::move(first);
  while (true) {
    // Empty text is skipped, so `${a}${b}` yields two blocks with no strings around them.
    if (!segment.text.empty())
      node->items.push_back(std::make_unique<LiteralNode>(NodeKind::kString, segment.pos, Value(segment.text)));
    // A kString segment is the last piece of text; any other segment was cut off by a `${`, so a
    // block follows.
    if (segment.kind == Tok::kString) break;
    // The embedded statements up to the matching `}`.
    auto block = std::make_unique<BlockNode>(NodeKind::kBlock, peek().pos);
    // Names declared inside a `${ … }` block are dropped at its end and are unknown to the next
    // one.
    size_t mark = frame().vars.size();
    parse_statements(s, block->stmts, true);
    frame().vars.resize(mark);
    // What follows the `}` is string text, so peeking again here would make the lexer read it as
    // ordinary tokens. It must go straight to continue_interpolation.
    has_peek_ = false;  // drop the `}` without reading past it
    node->items.push_back(std::move(block));
    segment = lexer_.continue_interpolation(start);
    if (segment.kind == Tok::kLexError) unexpected(segment);
  }
  return node;
}

// closure := "|" [ NAME { "," NAME } ] "|" expr  |  "||" expr
NodePtr Parser::parse_closure(Settings s) {
  Token open = take();
  auto def = std::make_shared<FnDef>();
  def->is_closure = true;
  def->pos = open.pos;
  Frame closure_frame;
  closure_frame.is_closure = true;
  std::vector<NameId> params;
  // `||` arrives as a single token and means an empty parameter list, as does a second bar right
  // after the first.
  if (open.kind == Tok::kPipe && !accept(Tok::kPipe)) {
    while (true) {
      Token p = take();
      if (p.kind == Tok::kIdent) {
        if (is_keyword_function(p.text)) fail("'" + p.text + "' is a reserved keyword", p.pos);
        NameId id = names_.intern(p.text);
        params.push_back(id);
        closure_frame.vars.push_back({id, false});
      } else if (p.kind == Tok::kLexError || p.kind == Tok::kReserved) {
        unexpected(p);
      } else {
        missing("|", "to close the parameters list of anonymous function", p.pos);
      }
      Token sep = take();
      if (sep.kind == Tok::kPipe) break;
      if (sep.kind == Tok::kLexError) unexpected(sep);
      if (sep.kind != Tok::kComma) missing(",", "to separate the parameters of anonymous function", sep.pos);
    }
  }
  frames_.push_back(std::move(closure_frame));
  // The level carries on from the surrounding code, unlike in a function body, but the loop flag
  // does not: a `break` in the body cannot refer to a loop around the closure.
  Settings body = s;
  body.in_loop = false;
  body.global = false;
  body.pos = peek().pos;
  bool saved_pipe = pipe_ends_expr_;
  // A closure inside a switch label may use `|` in its own body as bitwise or, so the label rule
  // is suspended until the body ends.
  pipe_ends_expr_ = false;
  // The body is a statement, not just an expression, so `|| { … }`, `|x| x = 1` and `|| throw 1`
  // are all accepted.
  NodePtr expr = parse_stmt(level_up(body));
  if (!expr) expr = std::make_unique<LiteralNode>(NodeKind::kUnit, body.pos, Value());
  pipe_ends_expr_ = saved_pipe;
  Frame done = std::move(frames_.back());
  frames_.pop_back();
  // The node and script_->functions share one FnDef, so the fields filled in below are seen
  // through both.
  auto node = std::make_unique<ClosureNode>(open.pos, def);
  // Captured variables become the leading parameters, in order of first use. For `|x| x + a + b`
  // the parameters end up as a, b, x with `captured` at 2.
  for (auto& [name, pos] : done.captures) {
    def->params.push_back(name);
    node->captures.emplace_back(name, pos);
  }
  // Must be set between the two groups, while params holds the captures alone.
  def->captured = def->params.size();
  def->params.insert(def->params.end(), params.begin(), params.end());
  def->body = std::move(expr);
  // A stable name for messages: anon$ and 16 hex digits.
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(++closure_counter_);
  h = (h ^ static_cast<uint64_t>(open.pos.line)) * 1099511628211ull;
  h = (h ^ static_cast<uint64_t>(open.pos.col)) * 1099511628211ull;
  char buf[32];
  // Takes 5 + 16 characters and a final zero, 22 of the 32 bytes.
  std::snprintf(buf, sizeof buf, "anon$%016llx", static_cast<unsigned long long>(h));
  def->name = buf;
  // Unlike a named function, a closure gets no entry in by_name.
  script_->functions.push_back(def);
  return node;
}

// Records the use of a variable: inside a closure, a name not declared in
// the closure is captured, and so on outwards through enclosing closures.
void Parser::note_variable_use(NameId name, Position pos, size_t index) {
  Frame& f = frames_[index];
  // A name declared in this frame needs no capture, and the outward search ends here.
  for (auto it = f.vars.rbegin(); it != f.vars.rend(); ++it)
    if (it->name == name) return;
  // In a function body or at the top level an unknown name is no parse error; it simply goes
  // unrecorded.
  if (!f.is_closure) return;
  // If this closure has captured the name already, the enclosing ones were dealt with at that
  // first use.
  for (auto& [n, p] : f.captures)
    if (n == name) return;
  f.captures.emplace_back(name, pos);
  // For `let a = 1; |x| |y| x + a`, the inner closure captures x and a. The outer one declares x,
  // so it captures only a, and the search for a ends at the top level.
  if (index > 0) note_variable_use(name, pos, index - 1);
}

NodePtr Parser::parse_identifier(Token id, Settings s) {
  // A name followed by `(` is a call by name. It is not noted as a variable use, so it causes no
  // capture, and it skips the keyword test below, so keyword functions can be called here.
  if (peek().kind == Tok::kLParen) {
    take();
    auto call = std::make_unique<CallNode>(NodeKind::kCall, id.pos, id.text);
    parse_call_args(*call, s);
    return call;
  }
  if (peek().kind == Tok::kDoubleColon) {
    take();
    Token member = take();
    if (member.kind != Tok::kIdent) {
      if (member.kind == Tok::kLexError || member.kind == Tok::kReserved) unexpected(member);
      fail("Expecting name of a variable", member.pos);
    }
    if (id.text == "global" && peek().kind != Tok::kLParen && peek().kind != Tok::kDoubleColon)
      return std::make_unique<VariableNode>(NodeKind::kGlobalConst, id.pos, names_.intern(member.text),
                                            member.text);
    if (peek().kind == Tok::kLParen) {
      take();
      // Takes up the arguments so that their tokens are consumed and their syntax is checked; the
      // resulting node keeps only the text before the `::`.
      CallNode scratch(NodeKind::kCall, member.pos, member.text);
      parse_call_args(scratch, s);
    }
    return std::make_unique<VariableNode>(NodeKind::kModulePath, id.pos, 0, id.text);
  }
  if (is_keyword_function(id.text)) fail("'" + id.text + "' is a reserved keyword", id.pos);
  NameId name = names_.intern(id.text);
  // Starts at the innermost frame and works outwards.
  note_variable_use(name, id.pos, frames_.size() - 1);
  return std::make_unique<VariableNode>(NodeKind::kVariable, id.pos, name, id.text);
}

// args := [ expr { "," expr } [","] ] ")"
void Parser::parse_call_args(CallNode& call, Settings s) {
  // The caller has already taken the `(`; this method reads up to and including the `)`.
  const std::string close_msg = "to close the arguments list of this function call '" + call.name + "'";
  const Token& first = peek();
  if (first.kind == Tok::kRParen) {
    take();
    return;
  }
  // Tested here so that `f(` names the missing bracket; parse_expr would only call the script
  // incomplete.
  if (first.kind == Tok::kEof) missing(")", close_msg, first.pos);
  s = level_up(s);
  while (true) {
    call.args.push_back(parse_expr(s));
    Token sep = take();
    if (sep.kind == Tok::kRParen) return;
    if (sep.kind == Tok::kEof) missing(")", close_msg, sep.pos);
    if (sep.kind == Tok::kLexError) unexpected(sep);
    if (sep.kind != Tok::kComma)
      missing(",", "to separate the arguments to function call '" + call.name + "'", sep.pos);
    // Allows a trailing comma, as in `f(1, 2,)`.
    if (accept(Tok::kRParen)) return;
  }
}

// postfix := primary { "." NAME [ "(" args ")" ] | "?." … | "[" expr "]" | "?[" expr "]" }
NodePtr Parser::parse_postfix(NodePtr lhs, Settings s) {
  // Each turn wraps the chain read so far in a new node, so in `a.b[0].c()` the call is outermost
  // and the variable is at the bottom.
  bool any_safe = false;
  while (true) {
    Tok k = peek().kind;
    if (k != Tok::kDot && k != Tok::kQDot && k != Tok::kLBracket && k != Tok::kQBracket) {
      // The mark goes on the outermost node and covers the whole chain: in `a?.b.c` it is set on
      // `.c`, though the safe step is `?.b`.
      if (any_safe) lhs->ends_safe_chain = true;
      return lhs;
    }
    any_safe = any_safe || k == Tok::kQDot || k == Tok::kQBracket;
    Token op = take();
    s.pos = op.pos;
    // Each step adds a tree level, so long chains count towards the depth limit just as nesting
    // does.
    s = level_up(s);
    if (k == Tok::kLBracket || k == Tok::kQBracket) {
      NodePtr index = parse_expr(s);
      // Read before the index node is moved into its parent below.
      Position idx_pos = index->value_pos();
      Token close = take();
      if (close.kind == Tok::kLexError) unexpected(close);
      if (close.kind != Tok::kRBracket) missing("]", "for a matching [ in this index expression", close.pos);
      lhs = std::make_unique<IndexNode>(idx_pos, op.pos, std::move(lhs), std::move(index), k == Tok::kQBracket);
      continue;
    }
    Token name = take();
    if (name.kind != Tok::kIdent) {
      if (name.kind == Tok::kLexError || name.kind == Tok::kReserved) unexpected(name);
      fail("Expecting name of a property", name.pos);
    }
    if (is_keyword_function(name.text) && !is_method_keyword(name.text))
      fail("'" + name.text + "' is a reserved keyword", name.pos);
    if (peek().kind == Tok::kLParen) {
      take();
      auto call = std::make_unique<CallNode>(NodeKind::kMethodCall, name.pos, name.text);
      // The chain so far becomes the receiver, kept apart from the arguments in parentheses.
      call->object = std::move(lhs);
      call->safe = k == Tok::kQDot;
      parse_call_args(*call, s);
      lhs = std::move(call);
    } else {
      lhs = std::make_unique<PropertyNode>(name.pos, std::move(lhs), name.text, k == Tok::kQDot);
    }
  }
}

}  // namespace

Expected<std::unique_ptr<Script>, Error> parse_script(std::string_view source, NameTable& names) {
  // The one place where the thrown Error is caught. Unwinding destroys the half-built script, so a
  // caller gets either a complete tree or the error. Exceptions of other types pass through.
  try {
    Parser parser(source, names);
    return parser.parse();
  } catch (Error& e) {
    // Outside the class this is the helper that wraps an error for Expected, not
    // Parser::unexpected.
    return unexpected(std::move(e));
  }
}

}  // namespace tf::rhai
