#include "rhai/optimizer.h"

#include <iterator>
#include <optional>

#include "rhai/operators.h"

namespace tf::rhai {
namespace {

using Stmts = std::vector<NodePtr>;

// ---------------------------------------------------------------------------
// What a node is, in the engine's terms.

bool is_literal(NodeKind k) {
  switch (k) {
    case NodeKind::kUnit: case NodeKind::kBool: case NodeKind::kInt: case NodeKind::kFloat: case NodeKind::kChar:
    case NodeKind::kString: case NodeKind::kConstant:
      return true;
    default: return false;
  }
}

// The kinds that are statements in the engine (its `Stmt`); every other
// kind is an expression. In an expression's place a statement is a block
// of one statement.
bool is_statement(NodeKind k) {
  switch (k) {
    case NodeKind::kBlock: case NodeKind::kIf: case NodeKind::kSwitch: case NodeKind::kWhile: case NodeKind::kLoop:
    case NodeKind::kDo: case NodeKind::kFor: case NodeKind::kTryCatch: case NodeKind::kLet: case NodeKind::kAssign:
    case NodeKind::kBreak: case NodeKind::kContinue: case NodeKind::kReturn: case NodeKind::kThrow:
    case NodeKind::kImport: case NodeKind::kExport: case NodeKind::kNoop:
      return true;
    default: return false;
  }
}

const BlockNode& as_block(const Node& n) { return static_cast<const BlockNode&>(n); }

// Whether every element of an array, map or interpolated string passes
// `test`.
bool all_elements(const Node& n, bool (*test)(const Node&)) {
  if (n.kind == NodeKind::kMap) {
    for (const auto& [key, item] : static_cast<const MapNode&>(n).entries)
      if (!test(*item)) return false;
    return true;
  }
  for (const NodePtr& item : static_cast<const ListNode&>(n).items)
    if (!test(*item)) return false;
  return true;
}

// A literal, or an array or map of literals.
bool is_constant(const Node& n) {
  if (is_literal(n.kind)) return true;
  switch (n.kind) {
    case NodeKind::kArray:
    case NodeKind::kMap: return all_elements(n, is_constant);
    case NodeKind::kClosure: return static_cast<const ClosureNode&>(n).captures.empty();
    default: return false;
  }
}

// The value of a literal, an array or a map of literals.
std::optional<Value> constant_value(const Node& n) {
  if (is_literal(n.kind)) return static_cast<const LiteralNode&>(n).value;
  if (n.kind == NodeKind::kArray) {
    Array items;
    for (const NodePtr& item : static_cast<const ListNode&>(n).items) {
      auto v = constant_value(*item);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value(std::move(items));
  }
  if (n.kind == NodeKind::kMap) {
    Map items;
    for (const auto& [key, item] : static_cast<const MapNode&>(n).entries) {
      auto v = constant_value(*item);
      if (!v) return std::nullopt;
      items[key] = std::move(*v);
    }
    return Value(std::move(items));
  }
  return std::nullopt;
}

std::optional<bool> bool_constant(const Node& n) {
  if (!is_literal(n.kind)) return std::nullopt;
  const Value& v = static_cast<const LiteralNode&>(n).value;
  if (!v.is_bool()) return std::nullopt;
  return v.as_bool();
}

bool is_pure_stmt(const Node& n);

// An expression that can neither fail nor have an effect (in the engine's
// view: reading an undefined variable counts as pure). Operators are
// function calls, never pure.
bool is_pure_expr(const Node& n) {
  if (is_statement(n.kind)) return is_pure_stmt(n);
  switch (n.kind) {
    case NodeKind::kArray:
    case NodeKind::kInterpolated:
    case NodeKind::kMap: return all_elements(n, is_pure_expr);
    case NodeKind::kVariable:
    case NodeKind::kGlobalConst: return true;
    case NodeKind::kAnd:
    case NodeKind::kOr:
    case NodeKind::kCoalesce: {
      auto& b = static_cast<const BinaryNode&>(n);
      return is_pure_expr(*b.lhs) && is_pure_expr(*b.rhs);
    }
    default: return is_constant(n);
  }
}

bool all_pure(const Stmts& stmts) {
  for (const NodePtr& s : stmts)
    if (!is_pure_stmt(*s)) return false;
  return true;
}

// A statement without effect. Loops that may not end are never pure; a
// `for` over a pure value always ends.
bool is_pure_stmt(const Node& n) {
  switch (n.kind) {
    case NodeKind::kNoop: return true;
    case NodeKind::kBlock: return all_pure(as_block(n).stmts);
    case NodeKind::kIf: {
      auto& i = static_cast<const IfNode&>(n);
      return is_pure_expr(*i.cond) && is_pure_stmt(*i.then_branch) && (!i.else_branch || is_pure_stmt(*i.else_branch));
    }
    case NodeKind::kSwitch: {
      auto& sw = static_cast<const SwitchNode&>(n);
      if (!is_pure_expr(*sw.value)) return false;
      for (const SwitchArm& arm : sw.arms)
        if ((arm.guard && !is_pure_expr(*arm.guard)) || !is_pure_stmt(*arm.body)) return false;
      return !sw.default_body || is_pure_stmt(*sw.default_body);
    }
    case NodeKind::kWhile: return bool_constant(*static_cast<const LoopNode&>(n).cond) == false;
    case NodeKind::kDo: {
      auto& loop = static_cast<const LoopNode&>(n);
      auto c = bool_constant(*loop.cond);
      return c && *c == loop.until && is_pure_stmt(*loop.body);
    }
    case NodeKind::kFor: {
      auto& f = static_cast<const ForNode&>(n);
      return is_pure_expr(*f.iterable) && is_pure_stmt(*f.body);
    }
    case NodeKind::kTryCatch: {
      auto& t = static_cast<const TryNode&>(n);
      return is_pure_stmt(*t.body) && is_pure_stmt(*t.handler);
    }
    case NodeKind::kLoop: case NodeKind::kLet: case NodeKind::kAssign: case NodeKind::kBreak:
    case NodeKind::kContinue: case NodeKind::kReturn: case NodeKind::kThrow: case NodeKind::kImport:
    case NodeKind::kExport:
      return false;
    default: return is_pure_expr(n);
  }
}

// Inside a block, a declaration of a pure value is pure too: nothing
// outside the block can see it.
bool is_internally_pure(const Node& n) {
  switch (n.kind) {
    case NodeKind::kLet: {
      auto& let = static_cast<const LetNode&>(n);
      return !let.value || is_pure_expr(*let.value);
    }
    case NodeKind::kImport: return is_pure_expr(*static_cast<const ImportNode&>(n).value);
    case NodeKind::kExport: return true;
    default: return is_pure_stmt(n);
  }
}

// Statements whose value is the value of a block that ends with them.
bool returns_value(const Node& n) {
  switch (n.kind) {
    case NodeKind::kIf: case NodeKind::kSwitch: case NodeKind::kBlock: return true;
    default: return !is_statement(n.kind);
  }
}

bool is_jump(const Node& n) {
  return n.kind == NodeKind::kBreak || n.kind == NodeKind::kContinue || n.kind == NodeKind::kReturn ||
         n.kind == NodeKind::kThrow;
}

// Statements that need the scope of their block: declarations, and `eval`,
// which may declare.
bool is_block_dependent(const Node& n) {
  switch (n.kind) {
    case NodeKind::kLet: case NodeKind::kImport: case NodeKind::kExport: return true;
    case NodeKind::kCall: return static_cast<const CallNode&>(n).name == "eval";
    default: return false;
  }
}

NodePtr noop(Position pos) { return std::make_unique<Node>(NodeKind::kNoop, pos); }

// ---------------------------------------------------------------------------
// The rewriting. Each `rewrite_*` returns the node that replaces its
// argument, or null when the node stays (its children may have changed).
// Every change marks the pass dirty, and a statement list is reworked
// until nothing changes any more.

class Optimizer {
 public:
  void run(Script& script) {
    optimize_stmts(script.stmts, /*keep_value=*/true, /*in_block=*/false);
    for (const auto& fn : script.functions) optimize_body(*fn);
  }

 private:
  void optimize_body(FnDef& fn);
  void optimize_stmts(Stmts& stmts, bool keep_value, bool in_block);
  void remove_pure(Stmts& stmts, bool keep_value, bool in_block);
  void stmt(NodePtr& slot, bool keep_value) {
    if (NodePtr r = rewrite_stmt(*slot, keep_value)) slot = std::move(r);
  }
  void expr(NodePtr& slot) {
    if (is_statement(slot->kind)) statement_as_value(slot);
    else if (NodePtr r = rewrite_expr(*slot)) slot = std::move(r);
  }
  void statement_as_value(NodePtr& slot);
  void block(Node& n, bool keep_value) {
    if (n.kind == NodeKind::kBlock) optimize_stmts(static_cast<BlockNode&>(n).stmts, keep_value, true);
  }
  NodePtr rewrite_stmt(Node& n, bool keep_value);
  NodePtr rewrite_if(IfNode& n, bool keep_value);
  NodePtr rewrite_expr(Node& n);
  NodePtr fold_binary(BinaryNode& n);
  NodePtr changed(NodePtr replacement) {
    dirty_ = true;
    return replacement;
  }

  bool dirty_ = false;
};

// A function body keeps its value; a closure body that is one statement is
// a block of it.
void Optimizer::optimize_body(FnDef& fn) {
  if (fn.body->kind == NodeKind::kBlock) {
    optimize_stmts(static_cast<BlockNode&>(*fn.body).stmts, true, false);
    return;
  }
  Position pos = fn.body->pos;
  auto body = std::make_unique<BlockNode>(NodeKind::kBlock, pos);
  body->stmts.push_back(std::move(fn.body));
  optimize_stmts(body->stmts, true, false);
  if (body->stmts.size() == 1) fn.body = std::move(body->stmts[0]);
  else if (body->stmts.empty()) fn.body = noop(pos);
  else fn.body = std::move(body);
}

// A list of statements: the script, a function body or a block. When
// `keep_value` is set the list's value counts (the last statement stays);
// `in_block` lets declarations of pure values count as pure.
void Optimizer::optimize_stmts(Stmts& stmts, bool keep_value, bool in_block) {
  if (stmts.empty()) return;
  bool was_dirty = dirty_;
  bool any_change = false;
  // Blocks that declare nothing are spliced into the list.
  for (size_t i = 0; i < stmts.size();) {
    if (stmts[i]->kind != NodeKind::kBlock) {
      ++i;
      continue;
    }
    Stmts& inner = static_cast<BlockNode&>(*stmts[i]).stmts;
    bool dependent = false;
    for (const NodePtr& s : inner) dependent = dependent || is_block_dependent(*s);
    if (dependent) {
      ++i;
      continue;
    }
    Stmts moved = std::move(inner);
    stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
    stmts.insert(stmts.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(moved.begin()),
                 std::make_move_iterator(moved.end()));
    any_change = true;
  }
  while (true) {
    dirty_ = false;
    // Nothing after a jump runs.
    for (size_t i = 0; i + 1 < stmts.size(); ++i) {
      if (is_jump(*stmts[i])) {
        stmts.resize(i + 1);
        dirty_ = true;
        break;
      }
    }
    for (NodePtr& s : stmts) stmt(s, keep_value);
    remove_pure(stmts, keep_value, in_block);
    if (!dirty_) break;
    any_change = true;
  }
  dirty_ = was_dirty || any_change;
}

void Optimizer::remove_pure(Stmts& stmts, bool keep_value, bool in_block) {
  auto pure = [in_block](const Node& n) { return in_block ? is_internally_pure(n) : is_pure_stmt(n); };
  // Pure statements go, except the last one when the value counts. A
  // declaration that is pure only inside a block goes when it comes after
  // the last statement that is not pure, declares a constant value or is
  // an expression other than a constant (as the engine decides it).
  size_t last_reader = 0;
  for (size_t i = stmts.size(); i-- > 0;) {
    const Node& s = *stmts[i];
    bool constant_let = s.kind == NodeKind::kLet && (!static_cast<const LetNode&>(s).value ||
                                                      is_constant(*static_cast<const LetNode&>(s).value));
    if (!pure(s) || constant_let || (!is_statement(s.kind) && !is_constant(s))) {
      last_reader = i;
      break;
    }
  }
  for (size_t i = 0; i < stmts.size();) {
    if (keep_value && i + 1 >= stmts.size()) break;
    const Node& s = *stmts[i];
    if (pure(s) && i >= last_reader) {
      stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
      dirty_ = true;
    } else if (is_pure_stmt(s)) {
      if (i < last_reader) --last_reader;
      stmts.erase(stmts.begin() + static_cast<std::ptrdiff_t>(i));
      dirty_ = true;
    } else {
      ++i;
    }
  }
  // At the end, a pure statement without a value goes too; when the
  // statement before it has a value, an empty statement stands in for it
  // so that the list's value stays ().
  if (keep_value) {
    while (!stmts.empty()) {
      size_t n = stmts.size();
      const Node& last = *stmts[n - 1];
      if (n == 1) {
        if (!returns_value(last) && pure(last)) {
          stmts.clear();
          dirty_ = true;
        }
        break;
      }
      const Node& before = *stmts[n - 2];
      if (last.kind == NodeKind::kNoop && returns_value(before)) break;
      if (returns_value(last) || !pure(last)) break;
      dirty_ = true;
      if (returns_value(before)) stmts[n - 1] = noop(last.pos);
      else stmts.pop_back();
    }
  } else {
    while (!stmts.empty() && pure(*stmts.back())) {
      stmts.pop_back();
      dirty_ = true;
    }
  }
}

NodePtr Optimizer::rewrite_stmt(Node& n, bool keep_value) {
  switch (n.kind) {
    case NodeKind::kLet: {
      auto& let = static_cast<LetNode&>(n);
      if (let.value) expr(let.value);
      return nullptr;
    }
    case NodeKind::kAssign: expr(static_cast<AssignNode&>(n).value); return nullptr;
    case NodeKind::kIf: return rewrite_if(static_cast<IfNode&>(n), keep_value);
    case NodeKind::kSwitch: {
      auto& sw = static_cast<SwitchNode&>(n);
      expr(sw.value);
      for (SwitchArm& arm : sw.arms) {
        if (arm.guard) expr(arm.guard);
        expr(arm.body);
      }
      if (sw.default_body) expr(sw.default_body);
      return nullptr;
    }
    case NodeKind::kWhile: {
      auto& loop = static_cast<LoopNode&>(n);
      if (bool_constant(*loop.cond) == false) return changed(noop(loop.cond->pos));
      expr(loop.cond);
      block(*loop.body, false);
      return nullptr;
    }
    case NodeKind::kDo: {
      auto& loop = static_cast<LoopNode&>(n);
      expr(loop.cond);
      block(*loop.body, false);
      return nullptr;
    }
    case NodeKind::kLoop: block(*static_cast<LoopNode&>(n).body, false); return nullptr;
    case NodeKind::kFor: {
      auto& f = static_cast<ForNode&>(n);
      expr(f.iterable);
      block(*f.body, false);
      return nullptr;
    }
    case NodeKind::kBlock: {
      auto& b = static_cast<BlockNode&>(n);
      optimize_stmts(b.stmts, keep_value, true);
      if (b.stmts.empty()) return changed(noop(b.pos));
      if (b.stmts.size() == 1 && !is_block_dependent(*b.stmts[0])) return changed(std::move(b.stmts[0]));
      return nullptr;
    }
    case NodeKind::kTryCatch: {
      // A try block that cannot fail is a plain block; the values of the
      // try and catch blocks are not kept.
      auto& t = static_cast<TryNode&>(n);
      if (is_pure_stmt(*t.body)) {
        block(*t.body, false);
        return changed(std::move(t.body));
      }
      block(*t.body, false);
      block(*t.handler, false);
      return nullptr;
    }
    case NodeKind::kBreak:
    case NodeKind::kReturn:
    case NodeKind::kThrow: {
      auto& jump = static_cast<JumpNode&>(n);
      if (jump.value) expr(jump.value);
      return nullptr;
    }
    case NodeKind::kImport: expr(static_cast<ImportNode&>(n).value); return nullptr;
    case NodeKind::kContinue:
    case NodeKind::kExport:
    case NodeKind::kNoop: return nullptr;
    default: return rewrite_expr(n);
  }
}

NodePtr Optimizer::rewrite_if(IfNode& n, bool keep_value) {
  auto is_empty = [](const NodePtr& b) {
    return !b || (b->kind == NodeKind::kBlock && as_block(*b).stmts.empty());
  };
  // `if c {}`: only the condition is left, without its check for a bool.
  if (is_empty(n.then_branch) && is_empty(n.else_branch)) {
    NodePtr cond = std::move(n.cond);
    expr(cond);
    if (!keep_value) return changed(std::move(cond));
    Position pos = cond->start();
    auto b = std::make_unique<BlockNode>(NodeKind::kBlock, pos);
    b->stmts.push_back(std::move(cond));
    b->stmts.push_back(noop(pos));
    return changed(std::move(b));
  }
  // An `else if` is a block holding the inner `if`.
  if (n.else_branch && n.else_branch->kind != NodeKind::kBlock) {
    auto b = std::make_unique<BlockNode>(NodeKind::kBlock, n.else_branch->pos);
    b->stmts.push_back(std::move(n.else_branch));
    n.else_branch = std::move(b);
  }
  if (auto c = bool_constant(*n.cond)) {
    if (!*c && !n.else_branch) return changed(noop(n.cond->pos));
    NodePtr branch = std::move(*c ? n.then_branch : n.else_branch);
    block(*branch, keep_value);
    if (as_block(*branch).stmts.empty()) return changed(noop(branch->pos));
    return changed(std::move(branch));
  }
  expr(n.cond);
  block(*n.then_branch, keep_value);
  if (n.else_branch) block(*n.else_branch, keep_value);
  return nullptr;
}

NodePtr Optimizer::rewrite_expr(Node& n) {
  switch (n.kind) {
    case NodeKind::kUnary: expr(static_cast<UnaryNode&>(n).operand); return nullptr;
    case NodeKind::kBinary:
    case NodeKind::kAnd:
    case NodeKind::kOr:
    case NodeKind::kCoalesce: {
      auto& b = static_cast<BinaryNode&>(n);
      expr(b.lhs);
      expr(b.rhs);
      if (n.kind == NodeKind::kBinary) return fold_binary(b);
      // `x && true` and `x || false` are x, whatever its type.
      auto right = bool_constant(*b.rhs);
      bool drop = right && ((n.kind == NodeKind::kAnd && *right) || (n.kind == NodeKind::kOr && !*right));
      return drop ? changed(std::move(b.lhs)) : nullptr;
    }
    case NodeKind::kArray:
    case NodeKind::kInterpolated:
      for (NodePtr& item : static_cast<ListNode&>(n).items) expr(item);
      return nullptr;
    case NodeKind::kMap:
      for (auto& [key, item] : static_cast<MapNode&>(n).entries) expr(item);
      return nullptr;
    case NodeKind::kIndex: {
      auto& i = static_cast<IndexNode&>(n);
      expr(i.object);
      expr(i.index);
      return nullptr;
    }
    case NodeKind::kProperty: expr(static_cast<PropertyNode&>(n).object); return nullptr;
    case NodeKind::kCall:
    case NodeKind::kMethodCall: {
      auto& call = static_cast<CallNode&>(n);
      if (call.object) expr(call.object);
      for (NodePtr& a : call.args) expr(a);
      // `type_of` of a constant is known.
      if (n.kind == NodeKind::kCall && call.name == "type_of" && call.args.size() == 1) {
        if (auto v = constant_value(*call.args[0]))
          return changed(std::make_unique<LiteralNode>(NodeKind::kConstant, n.pos, Value(std::string(type_name(*v)))));
      }
      return nullptr;
    }
    default: return nullptr;
  }
}

// A statement where a value is expected (a block, an `if`, a loop, a
// switch case's action, the right side of `??`) is a block of that one
// statement whose value counts.
void Optimizer::statement_as_value(NodePtr& slot) {
  Position pos = slot->pos;
  auto unit = [&] {
    dirty_ = true;
    return std::make_unique<LiteralNode>(NodeKind::kUnit, pos, Value());
  };
  if (slot->kind == NodeKind::kBlock) {
    auto& b = static_cast<BlockNode&>(*slot);
    optimize_stmts(b.stmts, true, true);
    if (b.stmts.empty()) {
      slot = unit();
    } else if (b.stmts.size() == 1 && !is_statement(b.stmts[0]->kind)) {
      dirty_ = true;
      slot = std::move(b.stmts[0]);
    }
    return;
  }
  Stmts one;
  one.push_back(std::move(slot));
  optimize_stmts(one, true, true);
  if (one.empty()) {
    slot = unit();
  } else if (one.size() == 1) {
    slot = std::move(one[0]);
  } else {
    auto b = std::make_unique<BlockNode>(NodeKind::kBlock, pos);
    b->stmts = std::move(one);
    slot = std::move(b);
  }
}

// An operator whose operands are literals is computed now, unless it
// fails (then it fails when it runs, as written). Only the engine's
// built-in operators are computed: `in` and joining a string with
// something else than text are library functions.
NodePtr Optimizer::fold_binary(BinaryNode& n) {
  if (n.op == BinOp::kIn || n.op == BinOp::kNotIn) return nullptr;
  if (!is_literal(n.lhs->kind) || !is_literal(n.rhs->kind)) return nullptr;
  const Value& a = static_cast<const LiteralNode&>(*n.lhs).value;
  const Value& b = static_cast<const LiteralNode&>(*n.rhs).value;
  auto joins_text = [](const Value& x) { return x.is_string() || x.is_char() || x.is_unit(); };
  if (n.op == BinOp::kAdd && (a.is_string() || b.is_string()) && !(joins_text(a) && joins_text(b))) return nullptr;
  try {
    Value v = binary_op(n.op, a, b, n.pos, n.pos);
    return changed(std::make_unique<LiteralNode>(NodeKind::kConstant, n.pos, std::move(v)));
  } catch (const Error&) {
    return nullptr;
  }
}

}  // namespace

void optimize_script(Script& script) { Optimizer().run(script); }

}  // namespace tf::rhai
