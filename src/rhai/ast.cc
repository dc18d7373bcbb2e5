/*
 * Turns identifiers into dense ids, spells operators for messages, finds where an expression
 * begins, and looks up script functions by name and parameter count. Both position queries on a
 * node share one recursive walk down its left side and differ only in whether a binary operator
 * stops it. Ids are never withdrawn, so one stays valid as long as its table.
 */
#include "rhai/ast.h"

namespace tf::rhai {

// The id is the name's index in names_, so both containers must grow together: interning a, b, a
// gives 0, 1, 0.
NameId NameTable::intern(std::string_view name) {
  auto it = ids_.find(std::string(name));
  if (it != ids_.end()) return it->second;
  auto id = static_cast<NameId>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(std::string(name), id);
  return id;
}

const char* binop_text(BinOp op) {
  switch (op) {
    case BinOp::kAdd: return "+";
    case BinOp::kSub: return "-";
    case BinOp::kMul: return "*";
    case BinOp::kDiv: return "/";
    case BinOp::kMod: return "%";
    case BinOp::kPow: return "**";
    case BinOp::kShl: return "<<";
    case BinOp::kShr: return ">>";
    case BinOp::kBitAnd: return "&";
    case BinOp::kBitOr: return "|";
    case BinOp::kBitXor: return "^";
    case BinOp::kEq: return "==";
    case BinOp::kNe: return "!=";
    case BinOp::kLt: return "<";
    case BinOp::kLe: return "<=";
    case BinOp::kGt: return ">";
    case BinOp::kGe: return ">=";
    case BinOp::kIn: return "in";
    case BinOp::kNotIn: return "!in";
    case BinOp::kRange: return "..";
    case BinOp::kRangeIncl: return "..=";
  }
  return "?";
}

namespace {

// The leftmost position of a postfix chain or of `&&`, `||`, `??`; a
// binary operator expression counts from its left operand or, with
// `operator_pos`, from its operator.
Position leftmost(const Node* n, bool operator_pos) {
  // For `a.b + c`, start() passes through the operator and the property down to `a`, while
  // value_pos() stops at `+`.
  switch (n->kind) {
    case NodeKind::kBinary:
      if (operator_pos) return n->pos;
      [[fallthrough]];
    case NodeKind::kAnd:
    case NodeKind::kOr:
    case NodeKind::kCoalesce: return leftmost(static_cast<const BinaryNode*>(n)->lhs.get(), operator_pos);
    case NodeKind::kIndex: return leftmost(static_cast<const IndexNode*>(n)->object.get(), operator_pos);
    case NodeKind::kProperty: return leftmost(static_cast<const PropertyNode*>(n)->object.get(), operator_pos);
    case NodeKind::kMethodCall: return leftmost(static_cast<const CallNode*>(n)->object.get(), operator_pos);
    default: return n->pos;
  }
}

}  // namespace

Position Node::start() const { return leftmost(this, false); }
Position Node::value_pos() const { return leftmost(this, true); }

// The size compared is that of the whole params list, so for a closure the arity has to include
// the leading captured names.
const FnDef* Script::find(const std::string& name, size_t arity) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return nullptr;
  for (const FnDef* f : it->second)
    if (f->params.size() == arity) return f;
  return nullptr;
}

}  // namespace tf::rhai
