/*
 * Runs a parsed script by walking its syntax tree. `eval` dispatches on the node kind, and
 * variables of every active call share one stack of slots, where frame_base_ marks the start of
 * the running function's part. Errors travel as C++ exceptions, but break, continue and return
 * only set flow_ and flow_value_, so code that evaluates a child must test flow_ before using its
 * result. Assignments and in-place method calls turn their target into a Path that `walk` follows
 * to the stored value. Script functions, closures and built-ins meet in call_value, which
 * built-ins reach through CallContext to run callbacks.
 */
#include "rhai/interpreter.h"

#include <algorithm>
#include <cmath>

#include "rhai/format.h"
#include "rhai/lexer.h"
#include "rhai/operators.h"
#include "rhai/parser.h"
#include "rhai/stack_guard.h"
#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

Error variable_not_found(const std::string& name, Position pos) {
  Error e = make_error(ErrorKind::kVariableNotFound, "Variable not found: " + name, pos);
  // The bare name is kept apart from the message because catch_value hands it to the script as the
  // `variable` entry.
  e.detail = name;
  return e;
}

Error unbound_this(Position pos) { return make_error(ErrorKind::kUnboundThis, "'this' not bound", pos); }

Error indexer_unavailable(const Value& obj, const Value& key, Position pos) {
  std::string t = std::string(type_name(obj)) + " [" + std::string(type_name(key)) + "]";
  Error e = make_error(ErrorKind::kIndexingType, "Indexer unavailable: " + t, pos);
  e.detail = t;
  return e;
}

// `index` is the number the script wrote, before a negative one is counted from the end, so the
// message shows -4 and not a converted value. Both numbers are stored as well, for the map that
// catch_value builds.
Error bounds_error(ErrorKind kind, Int index, size_t length, Position pos) {
  std::string text;
  if (kind == ErrorKind::kArrayBounds) {
    text = "Array index " + std::to_string(index) + " out of bounds: " +
           (length == 0 ? std::string("array is empty")
                        : "only " + std::to_string(length) + (length == 1 ? " element" : " elements") + " in array");
  } else if (kind == ErrorKind::kStringBounds) {
    text = "String index " + std::to_string(index) + " out of bounds: " +
           (length == 0 ? std::string("string is empty")
                        : "only " + std::to_string(length) + (length == 1 ? " character" : " characters") +
                              " in string");
  } else {
    text = "Bit-field index " + std::to_string(index) + " out of bounds: only " + std::to_string(length) +
           " bits in bit-field";
  }
  Error e = make_error(kind, text, pos);
  e.index = index;
  e.length = static_cast<Int>(length);
  return e;
}

// `Fn(name)`: a pointer to the function of that name. The name must be a
// proper function name; reserved words and symbols are syntax errors, and
// anything else names no function. `pos` is the argument's position.
Value function_pointer(const Value& name, Position pos) {
  if (!name.is_string()) throw type_mismatch(type_name(name), "string", pos);
  const std::string& text = name.as_string();
  if (is_reserved_text(text))
    throw make_error(ErrorKind::kParsing,
                     "'" + text + "' is a reserved " + (is_identifier(text) ? "keyword" : "symbol"), pos);
  if (!is_identifier(text)) {
    Error e = make_error(ErrorKind::kFunctionNotFound, "Function not found: " + text, pos);
    e.detail = text;
    throw e;
  }
  auto* fp = new FnPtrObj();
  fp->name = text;
  // No function is looked up here, so a pointer to an undefined function can be made; the failure
  // shows when call_value tries to call it.
  return Value::adopt(Type::kFnPtr, fp);
}

// The bits that `n[range]` selects. Unlike a single bit index, the ends
// must lie within 0..=63 (an exclusive end may be 64) and do not count from
// the end; an open range runs to the top bit and an inverted one is empty.
struct BitRange {
  // `mask` covers the selected bits where they stand in the integer, and `shift` is the distance
  // from there down to bit 0.
  int shift;
  uint64_t mask;
};
BitRange bit_range(const Value& range, Position pos) {
  const RangeObj& r = range.as_range();
  bool inclusive = range.type() == Type::kRangeIncl;
  // INT64_MAX marks an open end. It becomes the last bit or one past it, to suit the kind of
  // range.
  Int end = r.end == INT64_MAX ? (inclusive ? 63 : 64) : r.end;
  if (r.start < 0 || r.start > 63) throw bounds_error(ErrorKind::kBitFieldBounds, r.start, 64, pos);
  if (end < 0 || end > (inclusive ? 63 : 64)) throw bounds_error(ErrorKind::kBitFieldBounds, end, 64, pos);
  // `n[4..8]` and `n[4..=7]` both have width 4, which gives shift 4 and mask 0xF0.
  Int width = (inclusive ? end + 1 : end) - r.start;
  // An empty mask reads as 0, and a write through it changes nothing.
  if (width <= 0) return {0, 0};
  // Shifting a 64-bit value by 64 is undefined in C++, so the full width needs its own case. It
  // can only arise with a start of 0.
  if (width == 64) return {0, ~uint64_t{0}};
  return {static_cast<int>(r.start), ((uint64_t{1} << width) - 1) << r.start};
}
// A field reads with an arithmetic shift, as in Rhai: a field that reaches
// bit 63 comes out negative when that bit is set.
Int read_bits(Int n, BitRange b) { return static_cast<Int>(static_cast<uint64_t>(n) & b.mask) >> b.shift; }

// A negative index counts from the end; returns -1 when out of range.
Int normalize_index(Int index, size_t length) {
  Int n = static_cast<Int>(length);
  // With length 3, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and fails the test below.
  // Adding a non-negative length to a negative index cannot overflow.
  if (index < 0) index += n;
  return index >= 0 && index < n ? index : -1;
}

Error cannot_modify_constant(const VariableNode& var) {
  Error e = make_error(ErrorKind::kAssignmentToConstant, "Cannot modify constant " + var.text, var.pos);
  e.detail = var.text;
  return e;
}

Error no_setter(const std::string& name, const Value& obj, const Value& v, Position pos) {
  Error e = make_error(ErrorKind::kDotExpr,
                       "No writable property '" + name + "' - a setter is not registered for type '" +
                           std::string(type_name(obj)) + "' to handle '" + std::string(type_name(v)) + "'",
                       pos);
  e.detail = name;
  return e;
}

// Integer comparisons, the commonest operators: sets `out` and returns
// true when `op` is one.
bool compare_ints(BinOp op, Int p, Int q, bool& out) {
  switch (op) {
    case BinOp::kLt: out = p < q; return true;
    case BinOp::kLe: out = p <= q; return true;
    case BinOp::kGt: out = p > q; return true;
    case BinOp::kGe: out = p >= q; return true;
    case BinOp::kEq: out = p == q; return true;
    case BinOp::kNe: out = p != q; return true;
    // `out` stays unset here, so a caller may read it only after a true result.
    default: return false;
  }
}

}  // namespace

Interpreter::Interpreter(const Script& script, NameTable& names, EvalOptions options)
    : script_(&script), names_(names), options_(std::move(options)) {
  // The main script is the first entry, and eval_text adds more while it runs. resolve_call relies
  // on a size of one to mean that no `eval` is active. Only pointers are kept, so the script must
  // outlive the interpreter.
  scripts_.push_back(&script);
  // Count from zero; an evaluation started inside another one (parse_json
  // reading a script) adds its count to the outer one when it ends.
  operations_ = work_counter();
  saved_operations_ = *operations_;
  *operations_ = 0;
  saved_ceiling_ = work_ceiling();
  // The previous ceiling is saved just above and put back by the destructor, so that an evaluation
  // nested in another one does not leave its own limit behind.
  set_work_ceiling(options_.max_operations);
  stack_limit_ = stack_limit();
  this_name_ = names_.intern("this");
  // Growing the stack beyond this can move the slots. A Slot pointer or a reference into the stack
  // must therefore not be held across an evaluation that may declare variables or call functions.
  stack_.reserve(64);
}

// Closures and the variables they captured can reference each other; the
// cells are emptied at the end so that no cycle outlives the evaluation.
Interpreter::~Interpreter() {
  for (Value& cell : shared_cells_) *cell.as_shared()->cell() = Value();
  *operations_ += saved_operations_;
  set_work_ceiling(saved_ceiling_);
}

void Interpreter::register_shared(const Value& cell) {
  shared_cells_.push_back(cell);
  if (shared_cells_.size() >= shared_prune_at_) {
    // A count of 1 means that this list is the cell's only holder, so no cycle can run through it
    // and it can go. The next sweep waits until the list has doubled: 3000 survivors put it at
    // 6000, which keeps the cost per registered cell small.
    std::erase_if(shared_cells_, [](const Value& c) { return c.as_shared()->refs == 1; });
    shared_prune_at_ = std::max<size_t>(1024, shared_cells_.size() * 2);
  }
}

void Interpreter::push_variable(const std::string& name, Value value, bool is_const) {
  stack_.push_back(Slot{names_.intern(name), is_const, std::move(value)});
}

void Interpreter::too_many_operations(Position pos) {
  throw make_error(ErrorKind::kTooManyOperations, "Too many operations", pos);
}

void Interpreter::count_operations(uint64_t n, Position pos) {
  *operations_ += n;
  // The limit itself is still allowed; the error comes with the first operation beyond it.
  if (*operations_ > options_.max_operations) too_many_operations(pos);
}

void Interpreter::enter_native_call(Position pos) {
  if (++depth_ > options_.max_call_depth) {
    // The caller creates its guard for leave_native_call only after this method returns, so a
    // failed entry has to undo its own count.
    --depth_;
    throw make_error(ErrorKind::kStackOverflow, "Stack overflow", pos);
  }
}

Value Interpreter::run() {
  Value result = eval_stmts(script_->stmts);
  // A top-level `return` leaves its value in flow_value_, and the value of the last statement is
  // then ignored.
  if (flow_ == Flow::kReturn) result = std::move(flow_value_);
  flow_ = Flow::kNormal;
  // The result is copied out of a shared cell, because the destructor empties the cells and would
  // take the value with them.
  return Value(result.flat());
}

Value Interpreter::eval_stmts(const std::vector<NodePtr>& stmts) {
  Value last;
  for (const NodePtr& s : stmts) {
    last = eval(s.get());
    // After a jump the remaining statements are skipped and `last` carries no meaning; the jump's
    // value is in flow_value_. An empty list yields unit.
    if (flow_ != Flow::kNormal) break;
  }
  return last;
}

Value Interpreter::eval_block(const BlockNode* n) {
  // Variables declared in the block land above this mark. If a statement throws, the cut below is
  // skipped, and eval_try or call_frame cuts the stack instead.
  size_t mark = stack_.size();
  Value v = eval_stmts(n->stmts);
  truncate_stack(mark);
  return v;
}

// Leaves the enclosing function with the given value while a break, continue or return is pending.
// It belongs right after the evaluation of a child: without it the jump would look like an
// ordinary unit value, and later children would still run.
#define CHECK_FLOW(...) \
  if (flow_ != Flow::kNormal) return __VA_ARGS__

Value Interpreter::eval(const Node* n) {
  // Operations are counted per statement and expression as in Rhai: a
  // block counts only when it is empty (so that `loop {}` is counted).
  if (n->kind == NodeKind::kBlock) {
    auto* block = static_cast<const BlockNode*>(n);
    if (block->stmts.empty()) tick(n->pos);
    return eval_block_value(block);
  }
  tick(n->pos);
  switch (n->kind) {
    case NodeKind::kUnit:
    case NodeKind::kBool:
    case NodeKind::kInt:
    case NodeKind::kFloat:
    case NodeKind::kChar:
    case NodeKind::kString:
    case NodeKind::kConstant: return static_cast<const LiteralNode*>(n)->value;
    case NodeKind::kVariable: return eval_variable(static_cast<const VariableNode*>(n));
    case NodeKind::kBinary: return eval_binary(static_cast<const BinaryNode*>(n));
    case NodeKind::kCall: return eval_call(static_cast<const CallNode*>(n));
    case NodeKind::kMethodCall: return eval_method(static_cast<const CallNode*>(n));
    case NodeKind::kAssign: return eval_assign(static_cast<const AssignNode*>(n));
    case NodeKind::kIf: return eval_if(static_cast<const IfNode*>(n));
    case NodeKind::kIndex: return eval_index(static_cast<const IndexNode*>(n));
    case NodeKind::kProperty: return eval_property(static_cast<const PropertyNode*>(n));
    default: return eval_other(n);
  }
}

// The less frequent node kinds, kept out of `eval` so that its frame stays
// small on the hot path.
Value Interpreter::eval_other(const Node* n) {
  switch (n->kind) {
    case NodeKind::kLet: {
      auto* let = static_cast<const LetNode*>(n);
      Value v;
      if (let->value) {
        v = eval(let->value.get());
        CHECK_FLOW(Value());
      }
      // The slot is added after the initialiser has run, so `let x = x + 1` reads an earlier `x`.
      // flat() takes the plain value, so the new variable does not share a cell with a captured
      // one.
      stack_.push_back(Slot{let->name, let->is_const, Value(v.flat())});
      return Value();
    }
    case NodeKind::kUnary: {
      auto* u = static_cast<const UnaryNode*>(n);
      Value v = eval(u->operand.get());
      CHECK_FLOW(Value());
      return unary_op(u->op, v, u->pos);
    }
    case NodeKind::kAnd:
    case NodeKind::kOr: {
      auto* b = static_cast<const BinaryNode*>(n);
      bool is_and = n->kind == NodeKind::kAnd;
      // `&&` is settled by a false left side and `||` by a true one; in both cases the left value
      // differs from is_and, and the answer is !is_and. With a jump pending the returned value
      // does not matter.
      if (eval_condition(b->lhs.get()) != is_and || flow_ != Flow::kNormal) return Value(!is_and);
      bool r = eval_condition(b->rhs.get());
      return Value(r);
    }
    case NodeKind::kCoalesce: {
      auto* b = static_cast<const BinaryNode*>(n);
      Value v = eval(b->lhs.get());
      CHECK_FLOW(Value());
      // Only unit falls through to the right side; `false`, 0 and an empty string count as values.
      if (!v.flat().is_unit()) return v;
      return eval(b->rhs.get());
    }
    case NodeKind::kArray: {
      Array items;
      auto* list = static_cast<const ListNode*>(n);
      items.reserve(list->items.size());
      for (const NodePtr& item : list->items) {
        Value v = eval(item.get());
        CHECK_FLOW(Value());
        // Elements are stored as plain values, so a later change to a captured variable does not
        // reach into the array.
        items.push_back(Value(v.flat()));
      }
      return Value(std::move(items));
    }
    case NodeKind::kMap: {
      Map items;
      for (const auto& [key, item] : static_cast<const MapNode*>(n)->entries) {
        Value v = eval(item.get());
        CHECK_FLOW(Value());
        // Entries are evaluated in the order they are listed, and a repeated key keeps the last
        // value.
        items[key] = Value(v.flat());
      }
      return Value(std::move(items));
    }
    case NodeKind::kInterpolated: return eval_interpolated(static_cast<const ListNode*>(n));
    case NodeKind::kThis:
      if (this_ == nullptr) throw unbound_this(n->pos);
      return Value(this_->flat());
    case NodeKind::kGlobalConst: {
      auto* v = static_cast<const VariableNode*>(n);
      // Top-level constants, searched in the outermost frame.
      for (size_t i = stack_.size(); i-- > 0;) {
        if (i >= frame_base_ && frame_base_ != 0) continue;
        if (stack_[i].name == v->name && stack_[i].is_const) return Value(stack_[i].value.flat());
      }
      throw variable_not_found("global::" + v->text, n->pos);
    }
    case NodeKind::kModulePath: {
      auto* v = static_cast<const VariableNode*>(n);
      Error e = make_error(ErrorKind::kModuleNotFound, "Module not found: " + v->text, n->pos);
      e.detail = v->text;
      throw e;
    }
    case NodeKind::kClosure: return eval_closure(static_cast<const ClosureNode*>(n));
    case NodeKind::kSwitch: return eval_switch(static_cast<const SwitchNode*>(n));
    case NodeKind::kWhile:
    case NodeKind::kLoop:
    case NodeKind::kDo: return eval_loop(static_cast<const LoopNode*>(n));
    case NodeKind::kFor: return eval_for(static_cast<const ForNode*>(n));
    case NodeKind::kTryCatch: return eval_try(static_cast<const TryNode*>(n));
    case NodeKind::kBreak:
    case NodeKind::kContinue:
    case NodeKind::kReturn:
    case NodeKind::kThrow: return eval_jump(static_cast<const JumpNode*>(n));
    case NodeKind::kImport: {
      auto* imp = static_cast<const ImportNode*>(n);
      // The path is evaluated for its text and its own errors only. An import then ends in "Module
      // not found", placed at the path expression.
      Value path = eval(imp->value.get());
      CHECK_FLOW(Value());
      std::string name = display_text(path);
      Error e = make_error(ErrorKind::kModuleNotFound, "Module not found: " + name, imp->value->pos);
      e.detail = name;
      throw e;
    }
    case NodeKind::kExport: {
      auto* exp = static_cast<const ImportNode*>(n);
      eval(exp->value.get());
      return Value();
    }
    case NodeKind::kNoop: return Value();
    default: break;  // the frequent kinds, handled by `eval`
  }
  return Value();
}

void Interpreter::check_stack(Position pos) {
  // max_call_depth bounds calls, but deeply nested expressions use up the native stack without
  // calling anything, so the remaining stack is measured as well.
  if (stack_below(stack_limit_)) throw make_error(ErrorKind::kStackOverflow, "Stack overflow", pos);
}

Value Interpreter::eval_variable(const VariableNode* n) {
  // Variables come before functions, so a variable hides a function of the same name. The copy is
  // plain, so changing it does not touch the variable.
  if (Slot* s = find_var(n->name)) return Value(s->value.flat());
  // A bare script function name is a pointer to it.
  if (has_script_fn(n->text)) {
    auto* fp = new FnPtrObj();
    fp->name = n->text;
    return Value::adopt(Type::kFnPtr, fp);
  }
  throw variable_not_found(n->text, n->pos);
}

// Gives the truth value of a condition and rejects anything that is not a bool, since no other
// type is converted. False is also returned while a jump is pending, so callers have to test flow_
// before acting on the answer.
bool Interpreter::eval_condition(const Node* n) {
  Value v;
  // This branch does not go through `eval` for the node, so it has to count the operation itself.
  if (n->kind == NodeKind::kBinary) {
    // Integer comparisons, the usual conditions, without building a value.
    tick(n->pos);
    auto* b = static_cast<const BinaryNode*>(n);
    Value x = eval_operand(b->lhs.get());
    if (flow_ != Flow::kNormal) return false;
    Value y = eval_operand(b->rhs.get());
    if (flow_ != Flow::kNormal) return false;
    bool r;
    if (x.is_int() && y.is_int() && compare_ints(b->op, x.as_int(), y.as_int(), r)) return r;
    // The operands are already evaluated and are handed on as values. Evaluating the node again
    // would repeat their side effects.
    v = eval_binary_slow(b, x, y);
  } else {
    v = eval(n);
  }
  if (flow_ != Flow::kNormal) return false;
  const Value& x = v.flat();
  if (!x.is_bool()) throw type_mismatch(type_name(x), "bool", n->pos);
  return x.as_bool();
}

Value Interpreter::eval_binary(const BinaryNode* n) {
  Value a = eval_operand(n->lhs.get());
  CHECK_FLOW(Value());
  Value b = eval_operand(n->rhs.get());
  CHECK_FLOW(Value());
  if (a.is_int() && b.is_int()) {
    Int p = a.as_int(), q = b.as_int(), r;
    switch (n->op) {
      case BinOp::kAdd:
        // On overflow, as with the largest integer plus 1, the wrapped result in `r` is dropped
        // and eval_binary_slow takes over.
        if (!__builtin_add_overflow(p, q, &r)) return r;
        break;
      case BinOp::kSub:
        if (!__builtin_sub_overflow(p, q, &r)) return r;
        break;
      default: {
        bool c;
        if (compare_ints(n->op, p, q, c)) return c;
      }
    }
  }
  return eval_binary_slow(n, a, b);
}

// Operators other than plain integer arithmetic and comparison.
Value Interpreter::eval_binary_slow(const BinaryNode* n, const Value& a, const Value& b) {
  const Value& x = a.flat();
  const Value& y = b.flat();
  if (n->op == BinOp::kIn || n->op == BinOp::kNotIn) {
    // `x in y` runs as `contains(y, x)`, so the operands change places and the container comes
    // first.
    Value args[2] = {y, x};
    const auto* rows = find_builtins("contains");
    const Builtin* b = rows ? select_builtin(*rows, args, 2) : nullptr;
    if (!b) throw function_not_found("contains", args, 2, n->pos);
    Value r = call_builtin(b, args, 2, n->pos, "contains");
    // A result that is not a bool counts as not found, for `in` as well as for `!in`.
    bool found = r.flat().is_bool() && r.flat().as_bool();
    return n->op == BinOp::kIn ? found : !found;
  }
  return binary_op(n->op, x, y, n->pos, Position{});
}

Value Interpreter::eval_interpolated(const ListNode* n) {
  std::string out;
  for (const NodePtr& part : n->items) {
    if (part->kind == NodeKind::kString) {
      // Literal pieces are appended directly, without counting an operation for each.
      out += static_cast<const LiteralNode*>(part.get())->value.as_string();
      continue;
    }
    Value v = eval(part.get());
    CHECK_FLOW(Value());
    out += display_text(v);
  }
  return Value(std::move(out));
}

Value Interpreter::eval_if(const IfNode* n) {
  bool c = eval_condition(n->cond.get());
  CHECK_FLOW(Value());
  const Node* branch = c ? n->then_branch.get() : n->else_branch.get();
  if (branch == nullptr) return Value();
  // A filled block goes straight to its evaluation and saves one level of `eval` on the native
  // stack. An empty block must pass through `eval`, which counts it; otherwise a loop around it
  // could run uncounted.
  if (branch->kind == NodeKind::kBlock && !static_cast<const BlockNode*>(branch)->stmts.empty())
    return eval_block_value(static_cast<const BlockNode*>(branch));
  return eval(branch);
}

Value Interpreter::eval_switch(const SwitchNode* n) {
  Value v = eval(n->value.get());
  CHECK_FLOW(Value());
  const Value& x = v.flat();
  // Cases are tried in order and the first match whose guard holds wins. A false guard moves on to
  // the next case, so several cases may match the same value, and the default runs only when none
  // is taken.
  for (const SwitchCase& c : n->cases) {
    bool hit;
    if (c.is_range) {
      double d;
      if (x.is_int()) d = static_cast<double>(x.as_int());
      else if (x.is_float()) d = x.as_float();
      else continue;
      // Integers are compared as integers, since a double cannot hold every 64-bit value exactly;
      // `d` is used for floats only.
      if (x.is_int()) {
        Int i = x.as_int();
        hit = i >= c.range_start && (c.inclusive ? i <= c.range_end : i < c.range_end);
      } else {
        hit = d >= static_cast<double>(c.range_start) &&
              (c.inclusive ? d <= static_cast<double>(c.range_end) : d < static_cast<double>(c.range_end));
      }
    } else {
      hit = values_equal(x, c.label, /*exact=*/true);
    }
    if (!hit) continue;
    const SwitchArm& arm = n->arms[c.arm];
    if (arm.guard) {
      bool ok = eval_condition(arm.guard.get());
      CHECK_FLOW(Value());
      if (!ok) continue;
    }
    return eval(arm.body.get());
  }
  if (n->default_body) return eval(n->default_body.get());
  return Value();
}

// Runs the body once and returns true when the loop must end. `break` and `continue` stop here and
// reset flow_, with the value of `break` becoming the loop's result. `return` leaves flow_ set, so
// that it passes on through the enclosing evaluators to the function call.
bool Interpreter::loop_body(const Node* body, Value& result) {
  eval(body);
  switch (flow_) {
    case Flow::kNormal: return false;
    case Flow::kContinue: flow_ = Flow::kNormal; return false;
    case Flow::kBreak:
      flow_ = Flow::kNormal;
      result = std::move(flow_value_);
      flow_value_ = Value();
      return true;
    case Flow::kReturn: return true;
  }
  return true;
}

Value Interpreter::eval_loop(const LoopNode* n) {
  Value result;
  while (true) {
    if (n->kind == NodeKind::kWhile) {
      bool c = eval_condition(n->cond.get());
      CHECK_FLOW(Value());
      if (!c) break;
    }
    if (loop_body(n->body.get(), result)) break;
    if (n->kind == NodeKind::kDo) {
      bool c = eval_condition(n->cond.get());
      CHECK_FLOW(Value());
      // `do … while` has `until` false and stops on a false condition; `do … until` has it true
      // and stops on a true one. The condition is tested after a `continue` too, because loop_body
      // has already cleared it.
      if (c == n->until) break;
    }
  }
  return result;
}

Value Interpreter::eval_for(const ForNode* n) {
  Value iterable = eval(n->iterable.get());
  CHECK_FLOW(Value());
  // The loop holds its own reference to the collection. When the body changes the variable it came
  // from, that change goes to a separate copy, and the loop goes on over the elements it started
  // with.
  Value source(iterable.flat());
  size_t mark = stack_.size();
  // One slot serves all rounds. Closures that capture the loop variable in different rounds
  // therefore share one cell and see the value assigned last.
  stack_.push_back(Slot{n->var, false, Value()});
  if (n->has_counter) stack_.push_back(Slot{n->counter, false, Value()});
  Value result;
  Int counter = 0;
  // Assigns the loop variables (through a shared cell if a closure has
  // captured them) and runs the body; true when the loop must stop.
  auto step = [&](Value item) {
    tick(n->body->pos);
    // The slot is looked up by index in each round, because the body may have made the stack grow
    // and move.
    stack_[mark].value.flat_mut() = std::move(item);
    if (n->has_counter) stack_[mark + 1].value.flat_mut() = Value(counter);
    ++counter;
    return loop_body(n->body.get(), result);
  };
  switch (source.type()) {
    case Type::kArray: {
      const Array& items = source.as_array();
      for (size_t i = 0; i < items.size(); ++i)
        if (step(items[i])) break;
      break;
    }
    case Type::kString: {
      // Decoding first makes the loop step by characters; stepping through the string itself would
      // split characters of several bytes.
      std::u32string chars = utf8_decode(source.as_string());
      for (char32_t c : chars)
        if (step(Value::from_char(c))) break;
      break;
    }
    case Type::kBlob: {
      const Blob& bytes = source.as_blob();
      for (size_t i = 0; i < bytes.size(); ++i)
        if (step(Value(static_cast<Int>(bytes[i])))) break;
      break;
    }
    case Type::kRange:
    case Type::kRangeIncl: {
      Int from = source.as_range().start, to = source.as_range().end;
      bool incl = source.type() == Type::kRangeIncl;
      for (Int i = from; incl ? i <= to : i < to; ++i) {
        if (step(Value(i))) break;
        // An inclusive range may end at the largest integer, where `++i` would overflow and the
        // end test could never turn false.
        if (i == INT64_MAX) break;
      }
      break;
    }
    case Type::kIterator: {
      const IteratorObj& it = source.as_iterator();
      switch (it.kind) {
        case IterKind::kChars:
          for (char32_t c : it.chars)
            if (step(Value::from_char(c))) break;
          break;
        case IterKind::kBits:
          // For bits, `step` holds the integer being read, `from` the first bit and `to` the
          // number of bits. With from 4 and to 2 the loop yields bits 4 and 5. The test against 64
          // keeps the shift within the word.
          for (Int b = it.from; b < it.from + it.to && b < 64; ++b)
            if (step(Value(((static_cast<uint64_t>(it.step) >> b) & 1) != 0))) break;
          break;
        case IterKind::kStepInt:
          // The sign of the step picks the direction: 10 to 0 by -3 gives 10, 7, 4 and 1. An
          // addition that overflows ends the loop instead of wrapping round.
          for (Int i = it.from; it.step > 0 ? i < it.to : i > it.to;) {
            if (step(Value(i))) break;
            if (__builtin_add_overflow(i, it.step, &i)) break;
          }
          break;
        case IterKind::kStepFloat:
          for (double d = it.ffrom; it.fstep > 0 ? d < it.fto : d > it.fto; d += it.fstep)
            if (step(Value(d))) break;
          break;
      }
      break;
    }
    default:
      stack_.resize(mark);
      throw make_error(ErrorKind::kFor, "For loop expects iterable type", n->iterable->pos);
  }
  stack_.resize(mark);
  return result;
}

Value Interpreter::eval_jump(const JumpNode* n) {
  Value v;
  if (n->value) {
    v = eval(n->value.get());
    CHECK_FLOW(Value());
  }
  switch (n->kind) {
    case NodeKind::kBreak: flow_ = Flow::kBreak; break;
    case NodeKind::kContinue: flow_ = Flow::kContinue; break;
    case NodeKind::kReturn: flow_ = Flow::kReturn; break;
    default: {
      // A `throw` without a value inside a handler throws a copy of the error being handled, the
      // innermost one if handlers are nested. Kind, position and call chain stay as they were.
      if (!n->value && !caught_.empty()) throw Error(*caught_.back());
      std::string text = display_text(v);
      Error e = make_error(ErrorKind::kRuntime, text.empty() ? "Runtime error" : "Runtime error: " + text, n->pos);
      // The message holds only the display text; the value itself travels along so that a `catch`
      // receives the same map or number that was thrown.
      e.thrown = Value(v.flat());
      throw e;
    }
  }
  // Set for `continue` and for a bare `break` as well, which replaces a value left by an earlier
  // jump with unit.
  flow_value_ = Value(v.flat());
  return Value();
}

Value Interpreter::catch_value(const Error& err) {
  // Call wrappers are peeled off, so a script sees the cause and not the functions it passed
  // through. A runtime error hands back the thrown value itself; the other kinds are described by
  // a map.
  const Error& e = err.root();
  if (e.kind == ErrorKind::kRuntime) return e.thrown;
  // Index 5 into a two-element array gives `error` "ErrorArrayBounds", `message` "Array index 5
  // out of bounds: only 2 elements in array", `index` 5 and `length` 2, and `line` and `position`
  // if known.
  Map m;
  m["error"] = Value(e.kind_name());
  Error bare = e;
  // With the position cleared, to_string leaves out the suffix; the numbers go into entries of
  // their own below.
  bare.pos = Position{};
  m["message"] = Value(bare.to_string());
  if (!e.pos.is_none()) {
    m["line"] = Value(static_cast<Int>(e.pos.line));
    m["position"] = Value(static_cast<Int>(e.pos.col));
  }
  switch (e.kind) {
    case ErrorKind::kFunctionNotFound:
    case ErrorKind::kNonPureMethodCallOnConstant: m["function"] = Value(e.detail); break;
    case ErrorKind::kMismatchDataType:
    case ErrorKind::kMismatchOutputType:
      m["requested"] = Value(e.detail);
      m["actual"] = Value(e.actual);
      break;
    case ErrorKind::kArrayBounds:
    case ErrorKind::kStringBounds:
    case ErrorKind::kBitFieldBounds:
      m["index"] = Value(e.index);
      m["length"] = Value(e.length);
      break;
    case ErrorKind::kVariableNotFound:
    case ErrorKind::kAssignmentToConstant: m["variable"] = Value(e.detail); break;
    case ErrorKind::kDotExpr: m["property"] = Value(e.detail); break;
    case ErrorKind::kModuleNotFound: m["module"] = Value(e.detail); break;
    case ErrorKind::kIndexingType: m["type"] = Value(e.detail); break;
    default: break;
  }
  return Value(std::move(m));
}

Value Interpreter::eval_try(const TryNode* n) {
  // The state is recorded before the body runs, because an exception skips the clean-up at the end
  // of blocks and loops. The handler must start with the same stack height, frame, `this` and call
  // depth as the `try` itself.
  size_t mark = stack_.size();
  size_t base = frame_base_;
  Value* saved_this = this_;
  int depth = depth_;
  try {
    return eval(n->body.get());
  } catch (Error& err) {
    if (err.is_system()) throw;
    stack_.resize(mark);
    frame_base_ = base;
    this_ = saved_this;
    depth_ = depth;
    flow_ = Flow::kNormal;
    Error caught = std::move(err);
    // catch_value copies what it needs, so `caught` stays whole for a bare `throw` in the handler.
    if (n->has_var) stack_.push_back(Slot{n->var, false, catch_value(caught)});
    caught_.push_back(&caught);
    // The list holds a pointer to the local `caught`. The guard removes it however the handler
    // ends, by value or by another exception, so no pointer to a dead error remains.
    struct Pop {
      std::vector<const Error*>& v;
      ~Pop() { v.pop_back(); }
    } pop{caught_};
    Value v = eval(n->handler.get());
    stack_.resize(mark);
    return v;
  }
}

Value Interpreter::eval_closure(const ClosureNode* n) {
  auto* fp = new FnPtrObj();
  Value result = Value::adopt(Type::kFnPtr, fp);
  fp->name = n->fn->name;
  fp->closure = n->fn;
  for (const auto& [name, pos] : n->captures) {
    Slot* s = find_var(name);
    if (s == nullptr) throw variable_not_found(names_.name(name), pos);
    // Capturing turns the variable itself into a shared cell, so the closure and the surrounding
    // code see each other's later changes. A variable that is already shared keeps its cell, and a
    // second closure joins it.
    if (!s->value.is_shared()) {
      s->value = make_shared(std::move(s->value));
      register_shared(s->value);
    }
    // The cells become the leading arguments. call_value puts `curried` in front of the caller's
    // arguments, so the order of captures must match the closure's first parameters.
    fp->curried.push_back(s->value);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Indexing and properties.

Value Interpreter::index_get(const Value& objv, const Value& keyv, Position pos, Position bracket) {
  const Value& obj = objv.flat();
  const Value& key = keyv.flat();
  switch (obj.type()) {
    case Type::kArray: {
      if (!key.is_int()) throw type_mismatch(internal_type_name(key), "i64", pos);
      const Array& a = obj.as_array();
      Int i = normalize_index(key.as_int(), a.size());
      if (i < 0) throw bounds_error(ErrorKind::kArrayBounds, key.as_int(), a.size(), pos);
      return Value(a[static_cast<size_t>(i)].flat());
    }
    case Type::kMap: {
      if (!key.is_string()) throw type_mismatch(internal_type_name(key), "string", pos);
      auto it = obj.as_map().find(key.as_string());
      // A missing key reads as unit and is not an error, unlike an index outside an array.
      return it == obj.as_map().end() ? Value() : Value(it->second.flat());
    }
    case Type::kString: {
      const std::string& s = obj.as_string();
      if (key.is_int()) {
        // Indexes count characters, not bytes, so the whole string is decoded for a single access;
        // its cost grows with the length of the string.
        std::u32string chars = utf8_decode(s);
        Int i = normalize_index(key.as_int(), chars.size());
        if (i < 0) throw bounds_error(ErrorKind::kStringBounds, key.as_int(), chars.size(), pos);
        return Value::from_char(chars[static_cast<size_t>(i)]);
      }
      if (key.is_range()) {
        std::u32string chars = utf8_decode(s);
        auto [first, count] = range_span(key, chars.size());
        return Value(utf8_encode(std::u32string_view(chars).substr(first, count)));
      }
      throw type_mismatch(internal_type_name(key), "i64", pos);
    }
    case Type::kInt: {
      if (key.is_range()) return read_bits(obj.as_int(), bit_range(key, pos));
      if (!key.is_int()) throw type_mismatch(internal_type_name(key), "i64", pos);
      Int i = normalize_index(key.as_int(), 64);
      if (i < 0) throw bounds_error(ErrorKind::kBitFieldBounds, key.as_int(), 64, pos);
      // A single index reads one bit as a bool. For 5, binary 101, bit 0 is true, bit 1 is false,
      // and index -1 means bit 63.
      return Value(((static_cast<uint64_t>(obj.as_int()) >> i) & 1) != 0);
    }
    case Type::kBlob: {
      if (!key.is_int()) throw type_mismatch(internal_type_name(key), "i64", pos);
      const Blob& b = obj.as_blob();
      Int i = normalize_index(key.as_int(), b.size());
      if (i < 0) throw bounds_error(ErrorKind::kArrayBounds, key.as_int(), b.size(), pos);
      return Value(static_cast<Int>(b[static_cast<size_t>(i)]));
    }
    // A value without an indexer is reported at the `[`, where Rhai calls
    // the missing indexer function.
    default: throw indexer_unavailable(obj, key, bracket);
  }
}

bool Interpreter::skip_safe_access(const Node* n, bool safe, const Value& object) {
  // Decides whether a link of a chain such as `a?.b.c` is skipped. If `a` is unit, the link `.b`
  // sets chain_cut_ and yields unit; `.c` then finds the flag set, yields unit too and clears it,
  // being the end of the chain. Without the flag, `.c` would be looked up on unit and fail.
  if (!chain_cut_ && !(safe && object.flat().is_unit())) return false;
  chain_cut_ = !n->ends_safe_chain;
  return true;
}

Value Interpreter::eval_index(const IndexNode* n) {
  Value obj = eval(n->object.get());
  CHECK_FLOW(Value());
  // The test comes before the index is evaluated, so a skipped access does not run the index
  // expression.
  if (skip_safe_access(n, n->safe, obj)) return Value();
  Value key = eval(n->index.get());
  CHECK_FLOW(Value());
  return index_get(obj, key, n->pos, n->bracket);
}

Value Interpreter::property_get(const Value& objv, const std::string& name, Position pos) {
  const Value& obj = objv.flat();
  if (obj.is_map()) {
    auto it = obj.as_map().find(name);
    // For a map the name is always taken as a key, and a missing one reads as unit. Built-in
    // getters are not consulted for maps.
    return it == obj.as_map().end() ? Value() : Value(it->second.flat());
  }
  if (const auto* rows = find_builtins(name)) {
    Value arg(obj);
    const Builtin* b = select_builtin(*rows, &arg, 1);
    // Built-ins share one table with getters, so the flag keeps an ordinary one-argument function
    // from being read as a property.
    if (b && (b->flags & kGetter)) return call_builtin(b, &arg, 1, pos, name);
  }
  Error e = make_error(ErrorKind::kDotExpr,
                       "Unknown property '" + name + "' - a getter is not registered for type '" +
                           std::string(type_name(obj)) + "'",
                       pos);
  e.detail = name;
  throw e;
}

Value Interpreter::eval_property(const PropertyNode* n) {
  Value obj = eval(n->object.get());
  CHECK_FLOW(Value());
  if (skip_safe_access(n, n->safe, obj)) return Value();
  return property_get(obj, n->name, n->pos);
}

// Flattens `root.a[i].b` into its root and steps, evaluating the index
// expressions left to right. False when the chain does not start at a
// variable or `this` (then there is nothing to modify in place).
bool Interpreter::build_path(const Node* n, Path& path) {
  switch (n->kind) {
    case NodeKind::kVariable:
    case NodeKind::kThis: path.root = n; return true;
    case NodeKind::kIndex: {
      auto* idx = static_cast<const IndexNode*>(n);
      // The recursion settles the lower part of the chain before this index is evaluated, and
      // `safe` is tested before going down. Once an index has run, false can only mean a pending
      // jump. eval_method relies on this: it evaluates the object anew after false, and no index
      // runs twice.
      if (idx->safe || !build_path(idx->object.get(), path)) return false;
      Value key = eval(idx->index.get());
      if (flow_ != Flow::kNormal) return false;
      path.steps.push_back(Step{true, nullptr, Value(key.flat()), idx->pos, idx->bracket});
      return true;
    }
    case NodeKind::kProperty: {
      auto* prop = static_cast<const PropertyNode*>(n);
      if (prop->safe || !build_path(prop->object.get(), path)) return false;
      path.steps.push_back(Step{false, &prop->name, Value(), prop->pos, Position{}});
      return true;
    }
    default: return false;
  }
}

Value Interpreter::read_path(const Path& path, size_t count) {
  Value cur;
  if (path.root->kind == NodeKind::kThis) {
    if (this_ == nullptr) throw unbound_this(path.root->pos);
    cur = this_->flat();
  } else {
    // Follows the steps by value, through the same getters as an ordinary read. It can therefore
    // pass through things that have no location, such as a missing key or a character of a string.
    cur = root_slot(path)->value.flat();
  }
  for (size_t i = 0; i < count; ++i) {
    const Step& st = path.steps[i];
    cur = st.is_index ? index_get(cur, st.key, st.pos, st.bracket) : property_get(cur, *st.prop, st.pos);
  }
  return cur;
}

Slot* Interpreter::root_slot(const Path& path) {
  // `this` has no slot of its own, so callers get null for it and must not take null for a missing
  // variable, which throws.
  if (path.root->kind != NodeKind::kVariable) return nullptr;
  auto* var = static_cast<const VariableNode*>(path.root);
  Slot* s = find_var(var->name);
  if (!s) throw variable_not_found(var->text, var->pos);
  return s;
}

// The location reached by the first `count` steps, or null when a step
// leads to a value that does not exist as a location (a missing map key,
// a property of a non-map, a character of a string).
Value* Interpreter::walk(const Path& path, size_t count) {
  // The pointer returned leads into the stack or a container. It is good only until script code
  // runs or the container changes, so a caller that runs a script in between has to walk again.
  Value* cur;
  if (path.root->kind == NodeKind::kThis) {
    if (this_ == nullptr) throw unbound_this(path.root->pos);
    cur = &this_->flat_mut();
  } else {
    cur = &root_slot(path)->value.flat_mut();
  }
  for (size_t i = 0; i < count; ++i) {
    const Step& st = path.steps[i];
    if (cur->is_array() && st.is_index) {
      if (!st.key.is_int()) throw type_mismatch(internal_type_name(st.key), "i64", st.pos);
      Int k = normalize_index(st.key.as_int(), cur->as_array().size());
      if (k < 0) throw bounds_error(ErrorKind::kArrayBounds, st.key.as_int(), cur->as_array().size(), st.pos);
      cur = &cur->mut_array()[static_cast<size_t>(k)].flat_mut();
    } else if (cur->is_map()) {
      const std::string* key;
      if (st.is_index) {
        if (!st.key.is_string()) throw type_mismatch(internal_type_name(st.key), "string", st.pos);
        key = &st.key.as_string();
      } else {
        key = st.prop;
      }
      // The read-only lookup comes first so that a missing key is neither added nor made the
      // reason for copying a shared map. The second lookup is needed because mut_map may hand out
      // a new copy, where the first iterator does not belong.
      if (cur->as_map().find(*key) == cur->as_map().end()) return nullptr;
      cur = &cur->mut_map().find(*key)->second.flat_mut();
    } else {
      return nullptr;
    }
  }
  return cur;
}

void Interpreter::compound_assign(Value& target, BinOp op, Value rhs, Position op_pos) {
  Value& t = target.flat_mut();
  const Value& r = rhs.flat();
  if (t.is_int() && r.is_int()) {
    switch (op) {
      case BinOp::kAdd: t = Value(checked_add(t.as_int(), r.as_int(), op_pos)); return;
      case BinOp::kSub: t = Value(checked_sub(t.as_int(), r.as_int(), op_pos)); return;
      default: break;
    }
  }
  if (op == BinOp::kAdd) {
    if (t.is_array()) {
      // The new size is checked before anything is appended, so a refused `+=` leaves the array as
      // it was. An array on the right is spliced in, anything else becomes one element: `[1] +=
      // [2, 3]` gives `[1, 2, 3]` and `[1] += 4` gives `[1, 4]`.
      check_array_size(t.as_array().size() + (r.is_array() ? r.as_array().size() : 1), op_pos);
      if (r.is_array()) {
        note_work(r.as_array().size());
        // For `a += a` the right side holds the same container, so mut_array gives the target a
        // separate copy. The insert then does not read from the vector that it makes grow.
        Array& a = t.mut_array();
        const Array& b = r.as_array();
        a.insert(a.end(), b.begin(), b.end());
      } else {
        t.mut_array().push_back(r);
      }
      return;
    }
    if (t.is_string()) {
      // Unit adds nothing and other values are added as their display text, so "n" += 5 gives
      // "n5". The text is built before the target is changed.
      std::string more = r.is_string() ? r.as_string() : r.is_unit() ? std::string() : display_text(r);
      check_string_size(t.as_string().size() + more.size(), op_pos);
      t.mut_string() += more;
      return;
    }
    if (t.is_map() && r.is_map()) {
      Map& m = t.mut_map();
      // Keys that exist in both maps take the value from the right side.
      for (const auto& [k, v] : r.as_map()) m[k] = v;
      return;
    }
  }
  t = binary_op(op, t, r, op_pos, op_pos);
}

void Interpreter::assign_step(Value& container, const Step& st, Value rhs, bool compound, BinOp op,
                              Position op_pos, const VariableNode* constant) {
  Value& c = container.flat_mut();
  const Value& v = rhs.flat();
  // The one place where a value is written. It refuses constants only after the index has been
  // checked, so a bad index is reported first. For strings, bits and blobs it writes to a
  // temporary, which is checked and put back afterwards.
  auto store = [&](Value& slot) {
    if (constant) throw cannot_modify_constant(*constant);
    if (compound) compound_assign(slot, op, Value(v), op_pos);
    else slot.flat_mut() = Value(v);
  };
  if (c.is_map()) {
    std::string key;
    if (st.is_index) {
      if (!st.key.is_string()) throw type_mismatch(internal_type_name(st.key), "string", st.pos);
      key = st.key.as_string();
    } else {
      key = *st.prop;
    }
    if (constant) throw cannot_modify_constant(*constant);  // before the key is added
    // operator[] adds a missing key, which is how an assignment creates a new property.
    store(c.mut_map()[key]);
    return;
  }
  if (!st.is_index) {
    // A compound assignment reads the property first, so a missing getter
    // is reported before the missing setter.
    if (compound) property_get(c, *st.prop, st.pos);
    throw no_setter(*st.prop, c, v, st.pos);
  }
  switch (c.type()) {
    case Type::kArray: {
      if (!st.key.is_int()) throw type_mismatch(internal_type_name(st.key), "i64", st.pos);
      Int k = normalize_index(st.key.as_int(), c.as_array().size());
      if (k < 0) throw bounds_error(ErrorKind::kArrayBounds, st.key.as_int(), c.as_array().size(), st.pos);
      store(c.mut_array()[static_cast<size_t>(k)]);
      return;
    }
    case Type::kString: {
      if (!st.key.is_int()) throw type_mismatch(internal_type_name(st.key), "i64", st.pos);
      std::u32string chars = utf8_decode(c.as_string());
      Int k = normalize_index(st.key.as_int(), chars.size());
      if (k < 0) throw bounds_error(ErrorKind::kStringBounds, st.key.as_int(), chars.size(), st.pos);
      Value cur = Value::from_char(chars[static_cast<size_t>(k)]);
      store(cur);
      // The type is checked before the string is rebuilt, so a failed assignment leaves it
      // unchanged. A one-character string is not accepted in place of a character.
      if (!cur.is_char()) throw type_mismatch(type_name(cur), "char", st.pos);
      chars[static_cast<size_t>(k)] = cur.as_char();
      c.mut_string() = utf8_encode(chars);
      return;
    }
    case Type::kInt: {
      if (st.key.is_range()) {
        BitRange b = bit_range(st.key, st.pos);
        Value cur(read_bits(c.as_int(), b));
        store(cur);
        if (!cur.is_int()) throw type_mismatch(type_name(cur), "integer", st.pos);
        // With `n` 0, `n[4..8] = 3` has mask 0xF0 and shift 4: the field becomes 0x30 and `n`
        // becomes 48. Bits that do not fit the range are cut off by the mask, so they cannot spill
        // into their neighbours.
        uint64_t field = static_cast<uint64_t>(cur.as_int()) << b.shift;
        c = Value(static_cast<Int>((static_cast<uint64_t>(c.as_int()) & ~b.mask) | (field & b.mask)));
        return;
      }
      if (!st.key.is_int()) throw type_mismatch(internal_type_name(st.key), "i64", st.pos);
      Int k = normalize_index(st.key.as_int(), 64);
      if (k < 0) throw bounds_error(ErrorKind::kBitFieldBounds, st.key.as_int(), 64, st.pos);
      Value cur(((static_cast<uint64_t>(c.as_int()) >> k) & 1) != 0);
      store(cur);
      if (!cur.is_bool()) throw type_mismatch(type_name(cur), "bool", st.pos);
      uint64_t bits = static_cast<uint64_t>(c.as_int());
      // Only bit `k` changes. The work is done on an unsigned copy, so that bit 63 needs no
      // special care.
      bits = cur.as_bool() ? bits | (uint64_t{1} << k) : bits & ~(uint64_t{1} << k);
      c = Value(static_cast<Int>(bits));
      return;
    }
    case Type::kBlob: {
      if (!st.key.is_int()) throw type_mismatch(internal_type_name(st.key), "i64", st.pos);
      Int k = normalize_index(st.key.as_int(), c.as_blob().size());
      if (k < 0) throw bounds_error(ErrorKind::kArrayBounds, st.key.as_int(), c.as_blob().size(), st.pos);
      Value cur(static_cast<Int>(c.as_blob()[static_cast<size_t>(k)]));
      store(cur);
      if (!cur.is_int()) throw type_mismatch(type_name(cur), "i64", st.pos);
      // A blob element is one byte, so the low eight bits are stored: 300 is kept as 44.
      c.mut_blob()[static_cast<size_t>(k)] = static_cast<uint8_t>(cur.as_int());
      return;
    }
    default: throw indexer_unavailable(c, st.key, st.pos);
  }
}

Value Interpreter::eval_assign(const AssignNode* n) {
  // The right side runs first, before the indexes of the target and before the variable is looked
  // up. The order matters for the slot too, since evaluating may move the stack and would leave an
  // earlier pointer dangling.
  Value rhs = eval(n->value.get());
  CHECK_FLOW(Value());
  const Node* target = n->target.get();
  if (target->kind == NodeKind::kVariable) {
    auto* var = static_cast<const VariableNode*>(target);
    Slot* s = find_var(var->name);
    if (!s) throw variable_not_found(var->text, var->pos);
    if (s->is_const) throw cannot_modify_constant(*var);
    if (n->is_compound) compound_assign(s->value, n->op, std::move(rhs), n->pos);
    else s->value.flat_mut() = Value(rhs.flat());
    return Value();
  }
  if (target->kind == NodeKind::kThis) {
    if (this_ == nullptr) throw unbound_this(target->pos);
    if (n->is_compound) compound_assign(*this_, n->op, std::move(rhs), n->pos);
    else this_->flat_mut() = Value(rhs.flat());
    return Value();
  }
  Path path;
  if (!build_path(target, path)) {
    // False from build_path may mean that an index expression jumped, which is not an error; only
    // without a jump is the target one that cannot be assigned to.
    CHECK_FLOW(Value());
    throw make_error(ErrorKind::kDotExpr, "Expression cannot be assigned to", target->pos);
  }
  // The target is located first (so an index out of bounds or a property
  // of a non-map is reported as such); a constant refuses only the store.
  // A target inside a temporary value (a missing map property) is
  // assigned and dropped.
  Slot* slot = root_slot(path);
  auto* constant = slot && slot->is_const ? static_cast<const VariableNode*>(path.root) : nullptr;
  // Plain variables and `this` were dealt with above, so the path has at least one step and this
  // cannot wrap below zero.
  size_t last = path.steps.size() - 1;
  // The walk stops at the container and leaves the last step to assign_step. For `m.a[0] = 5` it
  // reaches `m.a`, and the store then replaces element 0. Walking all the way would fail for new
  // map keys and for bits or characters, which have no location.
  Value* parent = walk(path, last);
  Value temp = parent ? Value() : read_path(path, last);
  assign_step(parent ? *parent : temp, path.steps.back(), std::move(rhs), n->is_compound, n->op, n->pos, constant);
  return Value();
}

// ---------------------------------------------------------------------------
// Calls.

bool Interpreter::has_script_fn(const std::string& name) const {
  // Any number of parameters will do, as a bare name says nothing about arity; a call through the
  // pointer looks for the exact match.
  for (const Script* s : scripts_)
    if (s->by_name.count(name)) return true;
  return false;
}

const FnDef* Interpreter::find_script_fn(const std::string& name, size_t arity) const {
  // The newest script is searched first, so a function defined in evaluated text hides one with
  // the same name and arity further out.
  for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it)
    if (const FnDef* f = (*it)->find(name, arity)) return f;
  return nullptr;
}

Value Interpreter::call_builtin(const Builtin* b, Value* args, size_t n, Position pos, const std::string& name) {
  CallContext ctx(*this, pos, name);
  Value result;
  try {
    result = b->fn(ctx, Args{args, n});
  } catch (Error& e) {
    // Limit errors raised below the built-in, for example by the formatter, have no position yet.
    // The plain `throw` sends on the same exception object, so the position set here stays with
    // it.
    if (e.is_system() && e.pos.is_none()) e.pos = pos;
    throw;
  }
  // Building a big result (split, to_chars, keys, …) counts as work.
  if (result.is_array()) note_work(result.as_array().size());
  else if (result.is_map()) note_work(result.as_map().size());
  return result;
}

Value Interpreter::call_script(const FnDef& fn, Value* args, size_t n, Value* this_ptr, Position pos) {
  size_t base = stack_.size();
  // The arguments are moved into the frame, so the caller's array is used up. `n` must not exceed
  // the number of parameters; callers pick the function by its argument count.
  for (size_t i = 0; i < n; ++i) stack_.push_back(Slot{fn.params[i], false, std::move(args[i])});
  return call_frame(fn, base, this_ptr, pos);
}

Value Interpreter::call_frame(const FnDef& fn, size_t base, Value* this_ptr, Position pos) {
  // Two limits apply: the configured number of nested calls and the native stack that is really
  // left. The arguments are already on the variable stack, so they are removed before the error is
  // thrown.
  if (depth_ + 1 > options_.max_call_depth || stack_below(stack_limit_)) {
    stack_.resize(base);
    throw make_error(ErrorKind::kStackOverflow, "Stack overflow", pos);
  }
  ++depth_;
  size_t saved_base = frame_base_;
  Value* saved_this = this_;
  // From here on names resolve within the new frame, and the caller's state is held in the locals
  // above. The lambda below must therefore run on both ways out, before any error leaves.
  frame_base_ = base;
  this_ = this_ptr;
  auto restore = [&] {
    truncate_stack(base);
    frame_base_ = saved_base;
    this_ = saved_this;
    --depth_;
  };
  Value result;
  try {
    const Node* body = fn.body.get();
    if (body->kind == NodeKind::kBlock) {
      const auto& stmts = static_cast<const BlockNode*>(body)->stmts;
      // The statements run without a block of their own, since cutting the stack to `base` removes
      // the function's variables anyway. This saves native stack on each call.
      result = stmts.size() == 1 ? eval(stmts[0].get()) : eval_stmts(stmts);
    } else {
      result = eval(body);
    }
  } catch (Error& e) {
    restore();
    // This call does not return. It runs inside the catch block, which the plain `throw` in
    // rethrow_from_call needs to send the current exception on.
    rethrow_from_call(e, fn, pos);
  }
  restore();
  // A `return` ends here: its value becomes the result and flow_ is cleared, so the caller carries
  // on as after any other expression.
  if (flow_ == Flow::kReturn) {
    result = std::move(flow_value_);
    flow_value_ = Value();
  }
  flow_ = Flow::kNormal;
  if (result.is_shared()) return Value(result.flat());
  return result;
}

// An error leaving a script function: limits pass through with the call's
// position; other errors are wrapped with the call site, named after the
// function ("in call to function 'f'") or, for a closure, "in closure
// call", however the function was reached (directly, through `call`, as a
// map property or as a callback).
void Interpreter::rethrow_from_call(Error& e, const FnDef& fn, Position pos) {
  if (e.is_system()) {
    e.pos = pos;
    throw;
  }
  Error wrapped = make_error(ErrorKind::kInFunctionCall, fn.name, pos);
  wrapped.closure = fn.is_closure;
  wrapped.inner = std::make_shared<Error>(std::move(e));
  throw wrapped;
}

int Interpreter::callable_arity(const Value& fnv, int max_wanted) {
  const Value& fn = fnv.flat();
  if (fn.is_fnptr()) {
    const FnPtrObj& fp = fn.as_fnptr();
    // Captured variables sit in `curried` and fill the first parameters, so they are subtracted: a
    // closure with one capture and parameters for it and two more has arity 2.
    if (fp.closure) return static_cast<int>(fp.closure->params.size() - fp.curried.size());
    // A name can stand for several functions, so the largest fitting number of arguments is tried
    // first. With max_wanted 2 and functions of one and three parameters, the answer is 1.
    // Built-ins are not considered and give -1.
    for (int a = max_wanted; a >= 0; --a)
      if (find_script_fn(fp.name, fp.curried.size() + static_cast<size_t>(a))) return a;
    return -1;
  }
  if (fn.is_string()) {
    for (int a = max_wanted; a >= 0; --a)
      if (find_script_fn(fn.as_string(), static_cast<size_t>(a))) return a;
  }
  return -1;
}

Value Interpreter::call_value(const Value& fnv, std::vector<Value>& args, Value* this_ptr, Position pos) {
  const Value& fn = fnv.flat();
  std::string name;
  std::vector<Value> all;
  const FnDef* def = nullptr;
  size_t hidden = 0;  // captured variables, not shown in messages
  if (fn.is_fnptr()) {
    const FnPtrObj& fp = fn.as_fnptr();
    name = fp.name;
    all = fp.curried;
    if (fp.closure) {
      def = fp.closure.get();
      hidden = def->captured;
    }
  } else if (fn.is_string()) {
    name = fn.as_string();
  } else {
    throw type_mismatch(type_name(fn), "Fn", pos);
  }
  // Bound arguments go first, then the caller's, which are moved out of `args`. A closure that
  // captured `y`, called with 3, receives the cell of `y` and then 3.
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  if (def) {
    // A closure has one definition, so a wrong count is an error at once, with no search for
    // another function of that name.
    if (def->params.size() != all.size())
      throw function_not_found(name, all.data() + hidden, all.size() - hidden, pos);
    return call_script(*def, all.data(), all.size(), this_ptr, pos);
  }
  // Names are resolved at the time of the call, and script functions come before built-ins. A
  // built-in reached this way does not receive `this_ptr`.
  if (const FnDef* f = find_script_fn(name, all.size()))
    return call_script(*f, all.data(), all.size(), this_ptr, pos);
  if (const auto* rows = find_builtins(name)) {
    if (const Builtin* b = select_builtin(*rows, all.data(), all.size()))
      return call_builtin(b, all.data(), all.size(), pos, name);
  }
  throw function_not_found(name, all.data(), all.size(), pos);
}

Value Interpreter::eval_text(const std::string& text, Position pos) {
  // Using the same name table gives a variable the same number in the new text as in the running
  // script, so the text can see the variables around it.
  auto parsed = parse_script(text, names_);
  if (!parsed.ok()) {
    Error wrapped = make_error(ErrorKind::kInFunctionCall, "eval", pos);
    // Wrapped as a failed call, a syntax error in the text is no longer a system error, so the
    // script's `try` can catch it.
    wrapped.inner = std::make_shared<Error>(parsed.error());
    throw wrapped;
  }
  enter_native_call(pos);
  struct Leave {
    Interpreter& i;
    ~Leave() {
      i.scripts_.pop_back();
      i.leave_native_call();
    }
  };
  const Script* s = parsed.value().get();
  // The parsed text is kept in eval_scripts_ after this call, while scripts_ lists it only until
  // the guard runs. Functions it defines can thus be found by name only while the text is being
  // evaluated.
  eval_scripts_.push_back(std::move(parsed.value()));
  scripts_.push_back(s);
  Leave leave{*this};
  try {
    // The statements run without a block, so variables that the text declares stay in the scope
    // that called `eval`.
    Value v = eval_stmts(s->stmts);
    if (flow_ == Flow::kReturn) {
      // A `return` in the text ends only the `eval` and supplies its value; the surrounding
      // function goes on.
      flow_ = Flow::kNormal;
      v = std::move(flow_value_);
    }
    return v;
  } catch (Error& e) {
    if (e.is_system()) throw;
    Error wrapped = make_error(ErrorKind::kInFunctionCall, "eval", pos);
    wrapped.inner = std::make_shared<Error>(std::move(e));
    throw wrapped;
  }
}

namespace {
// Keyword functions the evaluator handles itself (CallNode::special).
enum Special : uint8_t { kOrdinary = 1, kSpecial = 2 };
bool is_special_name(const std::string& name) {
  // A name has to be listed here as well as in eval_special_call, because eval_call asks that
  // method only about names marked as special.
  return name == "print" || name == "debug" || name == "is_def_var" || name == "is_def_fn" || name == "is_shared" ||
         name == "eval" || name == "exit" || name == "Fn";
}
}  // namespace

void Interpreter::resolve_call(const CallNode* n) {
  // The results are stored in the syntax tree itself, so a call in a loop is looked up once.
  // During an `eval`, `resolved` stays false and the function is searched again at each call.
  auto* mut = const_cast<CallNode*>(n);
  mut->builtins = find_builtins(n->name);
  mut->special = is_special_name(n->name) ? kSpecial : kOrdinary;
  // Script functions never change during an evaluation, except inside
  // `eval`, whose scripts may add some: cache only outside it.
  if (scripts_.size() == 1) {
    mut->script_fn = find_script_fn(n->name, n->args.size());
    mut->resolved = true;
  }
}

// Keyword functions that need the interpreter itself.
Value Interpreter::eval_special_call(const CallNode* n, bool& handled) {
  // `handled` false tells eval_call to go on with the ordinary lookup, which evaluates the
  // arguments itself. A branch must therefore decide by name and argument count before it
  // evaluates anything, or side effects would happen twice.
  handled = true;
  const std::string& name = n->name;
  size_t argc = n->args.size();
  auto arg = [&](size_t i) {
    Value v = eval(n->args[i].get());
    return Value(v.flat());
  };
  if (name == "print" || name == "debug") {
    if (argc > 1) {
      handled = false;
      return Value();
    }
    Value v = argc ? arg(0) : Value();
    CHECK_FLOW(Value());
    if (name == "print") {
      if (options_.on_print) options_.on_print(display_text(v));
    } else if (options_.on_debug) {
      std::string text = argc ? debug_text(v) : "";
      options_.on_debug(std::to_string(n->pos.line) + ":" + std::to_string(n->pos.col) + " | " + text);
    }
    return Value();
  }
  if (name == "is_def_var" && argc == 1) {
    Value v = arg(0);
    CHECK_FLOW(Value());
    if (!v.is_string()) throw function_not_found(name, &v, 1, n->pos);
    return find_var(names_.intern(v.as_string())) != nullptr;
  }
  if (name == "is_def_fn" && argc == 2) {
    Value f = arg(0);
    Value a = arg(1);
    CHECK_FLOW(Value());
    if (!f.is_string() || !a.is_int()) {
      Value args[2] = {f, a};
      throw function_not_found(name, args, 2, n->pos);
    }
    return a.as_int() >= 0 && find_script_fn(f.as_string(), static_cast<size_t>(a.as_int())) != nullptr;
  }
  if (name == "is_shared" && argc == 1 && n->args[0]->kind == NodeKind::kVariable) {
    // The slot is inspected directly, because evaluating the argument would copy the plain value
    // out of the cell and lose the answer. Other kinds of argument go to the ordinary lookup.
    Slot* s = find_var(static_cast<const VariableNode*>(n->args[0].get())->name);
    if (s) return s->value.is_shared();
  }
  if (name == "Fn" && argc == 1) {
    Value v = arg(0);
    CHECK_FLOW(Value());
    return function_pointer(v, n->args[0]->value_pos());
  }
  if (name == "eval" && argc == 1) {
    Value v = arg(0);
    CHECK_FLOW(Value());
    if (!v.is_string()) throw function_not_found(name, &v, 1, n->pos);
    return eval_text(v.as_string(), n->pos);
  }
  if (name == "exit" && argc <= 1) {
    Value v = argc ? arg(0) : Value();
    CHECK_FLOW(Value());
    // An exception is used because a pending return in flow_ would stop at the nearest function
    // call, while `exit` has to leave all of them.
    throw ExitSignal{v};
  }
  handled = false;
  return Value();
}

Value Interpreter::call_function(const CallNode* n, std::vector<Value>& args) {
  if (const FnDef* f = n->resolved ? n->script_fn : find_script_fn(n->name, args.size()))
    return call_script(*f, args.data(), args.size(), nullptr, n->pos);
  if ((n->name == "call" || n->name == "curry") && !args.empty()) {
    // In `call(f, x)` the pointer is the first argument, so it is taken off the list and the rest
    // are passed on. A script function named `call` or `curry` with fitting arity was already
    // chosen above and hides this form.
    Value fn = std::move(args.front());
    args.erase(args.begin());
    if (!fn.flat().is_fnptr()) throw type_mismatch(type_name(fn), "Fn", n->pos);
    if (n->name == "call") return call_value(fn, args, nullptr, n->pos);
    return curry(fn.flat(), args);
  }
  if (n->builtins) {
    if (const Builtin* b = select_builtin(*n->builtins, args.data(), args.size()))
      return call_builtin(b, args.data(), args.size(), n->pos, n->name);
  }
  throw function_not_found(n->name, args.data(), args.size(), n->pos);
}

Value Interpreter::eval_call(const CallNode* n) {
  if (!n->resolved) resolve_call(n);
  const FnDef* script_fn = n->resolved ? n->script_fn : find_script_fn(n->name, n->args.size());
  if (script_fn) {
    // The common case of a script function: arguments go straight into
    // the new frame (under a name no lookup matches until the call).
    size_t base = stack_.size();
    for (const NodePtr& a : n->args) {
      Value v = eval_operand(a.get());
      if (flow_ != Flow::kNormal) {
        // A jump in a later argument abandons the call, so the arguments already placed on the
        // stack are removed.
        stack_.resize(base);
        return Value();
      }
      stack_.push_back(Slot{kNoName, false, v.is_shared() ? Value(v.flat()) : std::move(v)});
    }
    // The slots get their names only when all arguments are done. For `fn f(a, b)` called as `f(1,
    // a)`, the second argument must still find the caller's `a` and not the 1 just stored for the
    // parameter.
    for (size_t i = 0; i < script_fn->params.size(); ++i) stack_[base + i].name = script_fn->params[i];
    return call_frame(*script_fn, base, nullptr, n->pos);
  }
  if (n->special == kSpecial) {
    bool handled;
    Value v = eval_special_call(n, handled);
    if (handled) return v;
  }
  std::vector<Value> args;
  args.reserve(n->args.size());
  for (const NodePtr& a : n->args) {
    Value v = eval(a.get());
    CHECK_FLOW(Value());
    args.push_back(Value(v.flat()));
  }
  // A built-in called as `f(x, …)` on a variable modifies the variable.
  if (!args.empty() && n->args[0]->kind == NodeKind::kVariable) {
    const auto* rows = find_builtins(n->name);
    const Builtin* b = rows ? select_builtin(*rows, args.data(), args.size()) : nullptr;
    // Only built-ins marked as changing their first argument take this way, so `push(list, 1)`
    // alters `list` itself. `args` holds copies, and changing those would be lost.
    if (b && (b->flags & kMut)) {
      Path path;
      path.root = n->args[0].get();
      return invoke_on_place(n, args, path);
    }
  }
  return call_function(n, args);
}

// Calls a method whose object is a variable or a chain on one: the value
// is moved out of its location for the call (so that script code running
// meanwhile cannot invalidate it) and moved back afterwards.
Value Interpreter::invoke_on_place(const CallNode* n, std::vector<Value>& args, const Path& path) {
  bool method = n->kind == NodeKind::kMethodCall;
  Value* loc = walk(path, path.steps.size());
  Value temp;
  Value& obj = loc ? *loc : temp;
  const Value& flat = obj.flat();
  Slot* slot = path.root->kind == NodeKind::kVariable ? root_slot(path) : nullptr;
  bool is_const = slot && slot->is_const;
  // What will be called.
  const Value* map_fn = nullptr;
  if (method && flat.is_map()) {
    // A function pointer stored in the map under the method's name comes first, before script
    // functions and built-ins. A property of another type does not count.
    auto it = flat.as_map().find(n->name);
    if (it != flat.as_map().end() && it->second.flat().is_fnptr()) map_fn = &it->second;
  }
  const FnDef* script_fn = method && !map_fn ? find_script_fn(n->name, args.size()) : nullptr;
  const Builtin* builtin = nullptr;
  std::vector<Value> full;
  if (!map_fn && !script_fn) {
    if (method) {
      full.reserve(args.size() + 1);
      // A built-in method receives its object as the first argument, so `list.push(1)` is looked
      // up as `push(list, 1)`.
      full.push_back(Value(flat));
      for (Value& a : args) full.push_back(std::move(a));
    } else {
      full = std::move(args);
    }
    const auto* rows = find_builtins(n->name);
    builtin = rows ? select_builtin(*rows, full.data(), full.size()) : nullptr;
    if (!builtin) throw function_not_found(n->name, full.data(), full.size(), n->pos);
    // A built-in that does not change its object can work on the copy, so nothing is moved out,
    // and constants are allowed.
    if (!(builtin->flags & kMut)) return call_builtin(builtin, full.data(), full.size(), n->pos, n->name);
    if (is_const) {
      Error e = make_error(ErrorKind::kNonPureMethodCallOnConstant,
                           "Non-pure method '" + n->name + "' cannot be called on constant", n->pos);
      e.detail = n->name;
      throw e;
    }
  }
  // The pointer is copied before the map is moved away, because map_fn points into that map.
  Value fn = map_fn ? Value(*map_fn) : Value();
  // A constant keeps its value: a script method bound to it works on a copy.
  Value target = is_const ? Value(obj.flat()) : std::move(obj.flat_mut());
  // During the call the place holds unit. A closure that reads the same variable through a shared
  // cell sees this until the value is put back.
  if (!is_const) obj.flat_mut() = Value();
  Value result;
  try {
    if (map_fn) {
      result = call_value(fn, args, &target, n->pos);
    } else if (script_fn) {
      result = call_script(*script_fn, args.data(), args.size(), &target, n->pos);
    } else {
      // This overwrites the copy that served to choose the built-in. That copy shared the
      // container, and keeping it would force the in-place change to copy everything.
      full[0] = std::move(target);
      result = call_builtin(builtin, full.data(), full.size(), n->pos, n->name);
      target = std::move(full[0]);
    }
  } catch (...) {
    // The place is searched anew, because the call may have moved the stack or changed the
    // containers on the way. If it no longer exists, the value is dropped. The same is done on
    // failure, so a caught error does not leave the variable as unit.
    if (Value* back = is_const ? nullptr : walk(path, path.steps.size())) back->flat_mut() = std::move(target);
    throw;
  }
  if (Value* back = is_const ? nullptr : walk(path, path.steps.size())) back->flat_mut() = std::move(target);
  return result;
}

Value Interpreter::eval_method(const CallNode* n) {
  // Arguments first, then the object.
  std::vector<Value> args;
  args.reserve(n->args.size() + 1);
  for (const NodePtr& a : n->args) {
    Value v = eval(a.get());
    CHECK_FLOW(Value());
    args.push_back(Value(v.flat()));
  }
  Path path;
  bool is_place = build_path(n->object.get(), path);
  // False from build_path also stands for a jump inside an index, so this test must come before
  // the object is evaluated in the other branch.
  CHECK_FLOW(Value());
  // The object of a place is looked at where it lives, not copied: a copy
  // would share the container and make the next in-place change (`push`)
  // copy all of it.
  Value obj;
  const Value* object = &obj;
  if (is_place) {
    Value* loc = walk(path, path.steps.size());
    if (!loc) {
      // A missing map property or similar: read it as a value (this also
      // raises the error of a property on a non-map).
      obj = read_path(path, path.steps.size());
      // From here on the object counts as a temporary, and changes that the method makes to it are
      // lost.
      is_place = false;
    } else {
      object = &loc->flat();
    }
  } else {
    obj = eval(n->object.get());
    CHECK_FLOW(Value());
  }
  // The arguments have run by this point, so `x?.f(g())` calls `g` even when `x` is unit.
  if (skip_safe_access(n, n->safe, *object)) return Value();
  // These two names belong to function pointers and are decided before map properties and script
  // functions. On any other object they are a type error.
  if (n->name == "call" || n->name == "curry") {
    Value o(object->flat());
    if (!o.is_fnptr()) throw type_mismatch(type_name(o), "Fn", n->pos);
    if (n->name == "call") return call_value(o, args, nullptr, n->pos);
    return curry(o, args);
  }
  if (n->name == "type_of" && args.empty()) return Value(std::string(type_name(*object)));
  if (is_place) return invoke_on_place(n, args, path);
  const Value& o = obj.flat();
  // A temporary object.
  if (o.is_map()) {
    auto it = o.as_map().find(n->name);
    if (it != o.as_map().end() && it->second.flat().is_fnptr()) {
      // The pointer is copied because the callee gets the map as `this` and may change or replace
      // it while it runs.
      Value fn = it->second;
      return call_value(fn, args, &obj, n->pos);
    }
  }
  if (const FnDef* f = find_script_fn(n->name, args.size()))
    return call_script(*f, args.data(), args.size(), &obj, n->pos);
  args.insert(args.begin(), std::move(obj));
  const auto* rows = find_builtins(n->name);
  const Builtin* b = rows ? select_builtin(*rows, args.data(), args.size()) : nullptr;
  if (!b) throw function_not_found(n->name, args.data(), args.size(), n->pos);
  return call_builtin(b, args.data(), args.size(), n->pos, n->name);
}

Value Interpreter::curry(const Value& fn, std::vector<Value>& args) {
  // The original pointer stays as it is and the copy gains the new arguments at its end, so
  // `f.curry(1).curry(2).call(3)` calls `f(1, 2, 3)`.
  auto* fp = new FnPtrObj(fn.as_fnptr());
  for (Value& a : args) fp->curried.push_back(std::move(a));
  return Value::adopt(Type::kFnPtr, fp);
}

// ---------------------------------------------------------------------------
// CallContext.

Value CallContext::call(const Value& fn, std::vector<Value> args, Value* this_ptr) {
  // Callbacks count towards the call depth as well, so recursion that goes through a built-in also
  // reaches the limit.
  interp_.enter_native_call(pos_);
  struct Leave {
    Interpreter& i;
    ~Leave() { i.leave_native_call(); }
  } leave{interp_};
  try {
    return interp_.call_value(fn, args, this_ptr, pos_);
  } catch (Error& e) {
    // A callback that takes other arguments than the method offers: the
    // method names itself as the failing call.
    if (e.kind != ErrorKind::kFunctionNotFound || e.pos.line != pos_.line || e.pos.col != pos_.col) throw;
    // Only an error at the call's own position is wrapped. A failure inside the callback's body
    // arrives as an in-function-call error, so it was already sent on above.
    Error wrapped = make_error(ErrorKind::kInFunctionCall, fn_name_, pos_);
    // Inner and outer error have the same position; clearing the inner one shows it once, on the
    // wrapper's line.
    e.pos = Position{};
    wrapped.inner = std::make_shared<Error>(std::move(e));
    throw wrapped;
  }
}

int CallContext::arity(const Value& fn, int max_wanted) { return interp_.callable_arity(fn, max_wanted); }

Value CallContext::call_with_item(const Value& fn, Value& item, Int index) {
  // The number of parameters decides what a callback gets: `|x, i|` receives item and index, `|x|`
  // the item, and one without parameters finds the item in `this` and can change it in place. An
  // arity of -1, as for a built-in, is tried with the item alone.
  int a = arity(fn, 2);
  if (a >= 2) return call(fn, {item, Value(index)});
  if (a == 0) return call(fn, {}, &item);
  return call(fn, {item});
}

void CallContext::charge(size_t n) { interp_.count_operations(n, pos_); }

void CallContext::fail(ErrorKind kind, std::string message) const { throw make_error(kind, std::move(message), pos_); }

}  // namespace tf::rhai
