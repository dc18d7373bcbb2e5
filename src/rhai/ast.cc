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

Position Node::start() const {
  switch (kind) {
    case NodeKind::Binary:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Coalesce: return static_cast<const BinaryNode*>(this)->lhs->start();
    case NodeKind::Index: return static_cast<const IndexNode*>(this)->object->start();
    case NodeKind::Property: return static_cast<const PropertyNode*>(this)->object->start();
    case NodeKind::MethodCall: return static_cast<const CallNode*>(this)->object->start();
    default: return pos;
  }
}

Position Node::value_pos() const {
  switch (kind) {
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Coalesce: return static_cast<const BinaryNode*>(this)->lhs->value_pos();
    case NodeKind::Index: return static_cast<const IndexNode*>(this)->object->value_pos();
    case NodeKind::Property: return static_cast<const PropertyNode*>(this)->object->value_pos();
    case NodeKind::MethodCall: return static_cast<const CallNode*>(this)->object->value_pos();
    default: return pos;
  }
}

const FnDef* Script::find(const std::string& name, size_t arity) const {
  auto it = by_name.find(name);
  if (it == by_name.end()) return nullptr;
  for (const FnDef* f : it->second)
    if (f->params.size() == arity) return f;
  return nullptr;
}

}  // namespace tf::rhai
