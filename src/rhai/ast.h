// The syntax tree of a Rhai script.
//
// Statements and expressions share one node type, because Rhai's blocks,
// `if`, `switch` and loops are expressions too; a statement node simply
// evaluates to the statement's value (`()` for `let` and assignments).
// Variable names are interned into the script's NameTable so the
// evaluator compares small integers. Nodes own their children; the
// evaluator may cache function lookups in call nodes (a Script is used by
// one evaluation at a time).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rhai/error.h"
#include "rhai/value.h"

namespace tf::rhai {

using NameId = uint32_t;
/// A slot name no variable has (arguments being evaluated for a call).
inline constexpr NameId kNoName = UINT32_MAX;

/// Interned identifiers of one script and its evaluation.
class NameTable {
 public:
  NameId intern(std::string_view name);
  const std::string& name(NameId id) const { return names_[id]; }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, NameId> ids_;
};

enum class NodeKind : uint8_t {
  // Literals.
  kUnit, kBool, kInt, kFloat, kChar, kString, kInterpolated, kArray, kMap, kConstant,
  // Names.
  kVariable, kThis, kGlobalConst, kModulePath,
  // Operators.
  kUnary, kBinary, kAnd, kOr, kCoalesce,
  // Postfix chains.
  kIndex, kProperty, kMethodCall, kCall, kClosure,
  // Statements that are also expressions.
  kBlock, kIf, kSwitch, kWhile, kLoop, kDo, kFor, kTryCatch,
  // Statements.
  kLet, kAssign, kBreak, kContinue, kReturn, kThrow, kImport, kExport,
  // A statement the optimizer emptied; its value is ().
  kNoop,
};

enum class UnaryOp : uint8_t { kNeg, kPlus, kNot };

enum class BinOp : uint8_t {
  kAdd, kSub, kMul, kDiv, kMod, kPow, kShl, kShr, kBitAnd, kBitOr, kBitXor,
  kEq, kNe, kLt, kLe, kGt, kGe, kIn, kNotIn, kRange, kRangeIncl,
};

/// The operator text used in messages ("+", "==", "..", …).
const char* binop_text(BinOp op);

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  Node(NodeKind k, Position p) : kind(k), pos(p) {}
  virtual ~Node() = default;
  NodeKind kind;
  /// The outermost access of a postfix chain that contains `?.` or `?[`:
  /// a skipped chain ends here.
  bool ends_safe_chain = false;
  Position pos;
  /// Where the expression's text starts (the left operand of a binary
  /// operator, the object of a postfix chain).
  Position start() const;
  /// Where errors about the expression's value point (an index out of
  /// bounds, a bad argument of `Fn`): the start of a postfix chain or of
  /// `&&`, `||`, `??`, and otherwise the expression's own position, which
  /// for an operator is the operator.
  Position value_pos() const;
};

struct LiteralNode : Node {
  LiteralNode(NodeKind k, Position p, Value v) : Node(k, p), value(std::move(v)) {}
  Value value;
};

struct ListNode : Node {  // kArray literal, kInterpolated string parts
  using Node::Node;
  std::vector<NodePtr> items;
};

struct MapNode : Node {
  using Node::Node;
  std::vector<std::pair<std::string, NodePtr>> entries;
};

struct VariableNode : Node {
  VariableNode(NodeKind k, Position p, NameId n, std::string t)
      : Node(k, p), name(n), text(std::move(t)) {}
  NameId name;
  std::string text;  // for messages
};

struct UnaryNode : Node {
  UnaryNode(Position p, UnaryOp o, NodePtr e) : Node(NodeKind::kUnary, p), op(o), operand(std::move(e)) {}
  UnaryOp op;
  NodePtr operand;
};

struct BinaryNode : Node {  // kBinary, kAnd, kOr, kCoalesce
  BinaryNode(NodeKind k, Position p, BinOp o, NodePtr l, NodePtr r)
      : Node(k, p), op(o), lhs(std::move(l)), rhs(std::move(r)) {}
  BinOp op;
  NodePtr lhs, rhs;
};

struct IndexNode : Node {  // pos = the index expression
  IndexNode(Position p, Position b, NodePtr o, NodePtr i, bool s)
      : Node(NodeKind::kIndex, p), bracket(b), object(std::move(o)), index(std::move(i)), safe(s) {}
  /// The `[`: where a value that has no indexer is reported.
  Position bracket;
  NodePtr object, index;
  bool safe;  // ?[
};

struct PropertyNode : Node {  // pos = the property name
  PropertyNode(Position p, NodePtr o, std::string n, bool s)
      : Node(NodeKind::kProperty, p), object(std::move(o)), name(std::move(n)), safe(s) {}
  NodePtr object;
  std::string name;
  bool safe;  // ?.
};

struct FnDef;
struct Builtin;

/// A function call `name(args)` or method call `object.name(args)`; pos
/// is the function name.
struct CallNode : Node {
  CallNode(NodeKind k, Position p, std::string n) : Node(k, p), name(std::move(n)) {}
  NodePtr object;  // kMethodCall only
  std::string name;
  std::vector<NodePtr> args;
  bool safe = false;  // ?.
  // Lookup caches filled on first use.
  bool resolved = false;
  uint8_t special = 0;  // a keyword function handled by the evaluator
  const FnDef* script_fn = nullptr;
  const std::vector<const Builtin*>* builtins = nullptr;
};

struct FnDef {
  std::string name;
  std::vector<NameId> params;  // for closures: captured names first
  size_t captured = 0;         // number of leading captured parameters
  NodePtr body;                // a Block
  Position pos;
  bool is_closure = false;
};

struct ClosureNode : Node {
  ClosureNode(Position p, std::shared_ptr<FnDef> f) : Node(NodeKind::kClosure, p), fn(std::move(f)) {}
  std::shared_ptr<FnDef> fn;
  std::vector<std::pair<NameId, Position>> captures;  // looked up at creation
};

struct BlockNode : Node {
  using Node::Node;
  std::vector<NodePtr> stmts;
};

struct IfNode : Node {
  IfNode(Position p) : Node(NodeKind::kIf, p) {}
  NodePtr cond, then_branch, else_branch;  // else may be null
};

/// What a case does: its guard and its action (a statement).
struct SwitchArm {
  NodePtr guard;  // may be null
  NodePtr body;
};

struct SwitchCase {
  Value label;          // exact-match cases
  Int range_start = 0;  // range cases
  Int range_end = 0;
  bool is_range = false;
  bool inclusive = false;
  /// Index into SwitchNode::arms; alternatives (`1 | 2 => …`) share one.
  size_t arm = 0;
};

struct SwitchNode : Node {
  SwitchNode(Position p) : Node(NodeKind::kSwitch, p) {}
  NodePtr value;
  std::vector<SwitchCase> cases;  // plain cases first, then range cases
  std::vector<SwitchArm> arms;
  NodePtr default_body;           // may be null
};

struct LoopNode : Node {  // While, Loop, Do
  LoopNode(NodeKind k, Position p) : Node(k, p) {}
  NodePtr cond;  // null for Loop
  NodePtr body;
  bool until = false;  // do … until
};

struct ForNode : Node {
  ForNode(Position p) : Node(NodeKind::kFor, p) {}
  NameId var = 0;
  NameId counter = 0;
  bool has_counter = false;
  NodePtr iterable, body;
};

struct TryNode : Node {
  TryNode(Position p) : Node(NodeKind::kTryCatch, p) {}
  NodePtr body, handler;
  NameId var = 0;
  bool has_var = false;
};

struct LetNode : Node {  // pos = the variable name
  LetNode(Position p, NameId n, NodePtr v, bool c)
      : Node(NodeKind::kLet, p), name(n), value(std::move(v)), is_const(c) {}
  NameId name;
  NodePtr value;  // may be null
  bool is_const;
};

struct AssignNode : Node {  // pos = the assignment operator
  AssignNode(Position p, NodePtr t, NodePtr v, bool compound, BinOp o)
      : Node(NodeKind::kAssign, p), target(std::move(t)), value(std::move(v)), is_compound(compound), op(o) {}
  NodePtr target, value;
  bool is_compound;
  BinOp op;
};

struct JumpNode : Node {  // Break, Continue, Return, Throw
  JumpNode(NodeKind k, Position p, NodePtr v) : Node(k, p), value(std::move(v)) {}
  NodePtr value;  // may be null
};

struct ImportNode : Node {  // Import (value = path), Export (name)
  ImportNode(NodeKind k, Position p, NodePtr v) : Node(k, p), value(std::move(v)) {}
  NodePtr value;
};

/// A parsed script: top-level statements plus the functions it defines
/// (closures included, as anonymous functions).
struct Script {
  std::vector<NodePtr> stmts;
  std::vector<std::shared_ptr<FnDef>> functions;
  /// Script functions by name, then by number of parameters.
  std::unordered_map<std::string, std::vector<const FnDef*>> by_name;
  const FnDef* find(const std::string& name, size_t arity) const;
};

}  // namespace tf::rhai
