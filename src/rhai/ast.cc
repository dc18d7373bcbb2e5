#include "rhai/ast.h"

namespace tf::rhai {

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
    case BinOp::Add: return "+";
    case BinOp::Sub: return "-";
    case BinOp::Mul: return "*";
    case BinOp::Div: return "/";
    case BinOp::Mod: return "%";
    case BinOp::Pow: return "**";
    case BinOp::Shl: return "<<";
    case BinOp::Shr: return ">>";
    case BinOp::BitAnd: return "&";
    case BinOp::BitOr: return "|";
    case BinOp::BitXor: return "^";
    case BinOp::Eq: return "==";
    case BinOp::Ne: return "!=";
    case BinOp::Lt: return "<";
    case BinOp::Le: return "<=";
    case BinOp::Gt: return ">";
    case BinOp::Ge: return ">=";
    case BinOp::In: return "in";
    case BinOp::NotIn: return "!in";
    case BinOp::Range: return "..";
    case BinOp::RangeIncl: return "..=";
  }
  return "?";
}

namespace {

// The leftmost position of a postfix chain or of `&&`, `||`, `??`; a
// binary operator expression counts from its left operand or, with
// `operator_pos`, from its operator.
Position leftmost(const Node* n, bool operator_pos) {
  switch (n->kind) {
    case NodeKind::Binary:
      if (operator_pos) return n->pos;
      [[fallthrough]];
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Coalesce: return leftmost(static_cast<const BinaryNode*>(n)->lhs.get(), operator_pos);
    case NodeKind::Index: return leftmost(static_cast<const IndexNode*>(n)->object.get(), operator_pos);
    case NodeKind::Property: return leftmost(static_cast<const PropertyNode*>(n)->object.get(), operator_pos);
    case NodeKind::MethodCall: return leftmost(static_cast<const CallNode*>(n)->object.get(), operator_pos);
    default: return n->pos;
  }
}

}  // namespace

Position Node::start() const { return leftmost(this, false); }
Position Node::value_pos() const { return leftmost(this, true); }

const FnDef* Script::find(const std::string& name, size_t arity) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return nullptr;
  for (const FnDef* f : it->second)
    if (f->params.size() == arity) return f;
  return nullptr;
}

}  // namespace tf::rhai
