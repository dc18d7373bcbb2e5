// Interpreter: evaluates a parsed Script against a scope of variables.
//
// A tree-walking evaluator. Variables live on one stack of named slots;
// a script function sees only its own frame (its parameters and locals),
// as in Rhai, and a closure sees the variables it captured, which become
// shared cells when the closure is created. `break`, `continue` and
// `return` travel as a flow flag checked after every sub-evaluation; Rhai
// errors travel as thrown `Error`s and are turned into a value by
// `Engine` (the one entry point). Limits: call depth, an operation counter
// (which also counts bulk copying, string walks and searches, so that the
// limit bounds the running time), the size limits of value.h and a
// native-stack guard.
//
// An Interpreter runs one evaluation on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rhai/ast.h"
#include "rhai/builtins.h"
#include "rhai/error.h"
#include "rhai/value.h"

namespace tf::rhai {

/// Limits and output routing of one evaluation.
struct EvalOptions {
  /// Rhai's default maximum call depth.
  int max_call_depth = 64;
  /// Stops endless loops: Rhai's "Too many operations" after this many
  /// evaluation steps (each statement, expression and loop iteration).
  uint64_t max_operations = 100'000'000;
  /// Receives the text of `print(x)`; output is discarded when unset.
  std::function<void(const std::string&)> on_print;
  /// Receives the line of `debug(x)` ("L:P | text").
  std::function<void(const std::string&)> on_debug;
};

struct Slot {
  NameId name;
  bool is_const;
  Value value;
};

class Interpreter {
 public:
  Interpreter(const Script& script, NameTable& names, EvalOptions options);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// Adds a variable to the top-level scope before `run`.
  void push_variable(const std::string& name, Value value, bool is_const = false);
  /// Runs the script; returns its value or throws Error.
  Value run();

  // Used by built-ins through CallContext.
  Value call_value(const Value& fn, std::vector<Value>& args, Value* this_ptr, Position pos);
  int callable_arity(const Value& fn, int max_wanted);
  void count_operations(uint64_t n, Position pos);
  void enter_native_call(Position pos);
  void leave_native_call() { --depth_; }
  const EvalOptions& options() const { return options_; }

 private:
  enum class Flow : uint8_t { kNormal, kBreak, kContinue, kReturn };

  // Evaluation.
  Value eval(const Node* n);
  Value eval_other(const Node* n);
  /// `eval` with variables and literals inline (binary operands).
  [[gnu::always_inline]] Value eval_operand(const Node* n) {
    if (n->kind == NodeKind::kVariable) {
      tick(n->pos);
      if (const Slot* s = find_var(static_cast<const VariableNode*>(n)->name)) return s->value.flat();
    } else if (n->kind == NodeKind::kInt) {
      tick(n->pos);
      return static_cast<const LiteralNode*>(n)->value;
    } else if (n->kind == NodeKind::kBinary) {
      tick(n->pos);
      return eval_binary(static_cast<const BinaryNode*>(n));
    } else if (n->kind == NodeKind::kCall) {
      tick(n->pos);
      return eval_call(static_cast<const CallNode*>(n));
    }
    return eval(n);
  }
  /// A block's value; a block of one statement that declares nothing
  /// needs no scope of its own and runs its statement directly.
  Value eval_block_value(const BlockNode* b) {
    check_stack(b->pos);
    if (b->stmts.size() == 1 && b->stmts[0]->kind != NodeKind::kLet) return eval_operand(b->stmts[0].get());
    return eval_block(b);
  }
  Value eval_block(const BlockNode* n);
  Value eval_stmts(const std::vector<NodePtr>& stmts);
  Value eval_binary(const BinaryNode* n);
  [[gnu::noinline]] Value eval_binary_slow(const BinaryNode* n, const Value& a, const Value& b);
  Value eval_variable(const VariableNode* n);
  Value eval_index(const IndexNode* n);
  Value eval_property(const PropertyNode* n);
  Value eval_call(const CallNode* n);
  Value eval_method(const CallNode* n);
  Value eval_special_call(const CallNode* n, bool& handled);
  Value eval_assign(const AssignNode* n);
  Value eval_if(const IfNode* n);
  Value eval_switch(const SwitchNode* n);
  Value eval_loop(const LoopNode* n);
  Value eval_for(const ForNode* n);
  Value eval_try(const TryNode* n);
  Value eval_closure(const ClosureNode* n);
  Value eval_interpolated(const ListNode* n);
  Value eval_jump(const JumpNode* n);
  bool eval_condition(const Node* n);
  /// Runs one loop body; true when the loop must stop.
  bool loop_body(const Node* body, Value& result);

  // Places: variables and index/property chains that can be modified.
  struct Step {
    bool is_index;
    const std::string* prop;
    Value key;
    Position pos;
    Position bracket;  // of an index step
  };
  struct Path {
    const Node* root = nullptr;
    std::vector<Step> steps;
  };
  bool build_path(const Node* n, Path& path);
  Value* walk(const Path& path, size_t count);
  Slot* root_slot(const Path& path);
  /// The value at the end of the first `count` steps of a path, read
  /// without modifying anything.
  Value read_path(const Path& path, size_t count);
  /// Stores into one step of a container; when `constant` is set (the
  /// path's root is that constant) the store itself is refused.
  void assign_step(Value& container, const Step& step, Value rhs, bool compound, BinOp op, Position op_pos,
                   const VariableNode* constant);
  void compound_assign(Value& target, BinOp op, Value rhs, Position op_pos);

  // Calls.
  Value call_function(const CallNode* n, std::vector<Value>& args);
  Value call_script(const FnDef& fn, Value* args, size_t n, Value* this_ptr, Position pos);
  /// Runs a script function whose arguments are already the top slots of
  /// the stack, from `base`.
  Value call_frame(const FnDef& fn, size_t base, Value* this_ptr, Position pos);
  [[noreturn, gnu::noinline]] void rethrow_from_call(Error& e, const FnDef& fn, Position pos);
  Value call_builtin(const Builtin* b, Value* args, size_t n, Position pos, const std::string& name);
  Value invoke_on_place(const CallNode* n, std::vector<Value>& args, const Path& path);
  const FnDef* find_script_fn(const std::string& name, size_t arity) const;
  bool has_script_fn(const std::string& name) const;
  Value eval_text(const std::string& text, Position pos);
  /// A function pointer with more leading arguments.
  Value curry(const Value& fn, std::vector<Value>& args);

  // Scope.
  void truncate_stack(size_t size) {
    while (stack_.size() > size) stack_.pop_back();
  }
  Slot* find_var(NameId name) {
    for (size_t i = stack_.size(); i-- > frame_base_;)
      if (stack_[i].name == name) return &stack_[i];
    return nullptr;
  }
  void tick(Position pos) {
    if (++*operations_ > options_.max_operations) too_many_operations(pos);
  }
  void check_stack(Position pos);
  void resolve_call(const CallNode* n);
  [[noreturn]] void too_many_operations(Position pos);
  void register_shared(const Value& cell);

  Value property_get(const Value& obj, const std::string& name, Position pos);
  /// `obj[key]`; `pos` is the index expression, `bracket` the `[`.
  Value index_get(const Value& obj, const Value& key, Position pos, Position bracket);
  Value catch_value(const Error& e);
  /// After evaluating the object of a postfix access: true when the access
  /// is skipped because of `?.`/`?[` on ().
  bool skip_safe_access(const Node* n, bool safe, const Value& object);

  const Script* script_;
  NameTable& names_;
  EvalOptions options_;
  std::vector<Slot> stack_;
  size_t frame_base_ = 0;
  Value* this_ = nullptr;
  int depth_ = 0;
  Flow flow_ = Flow::kNormal;
  bool chain_cut_ = false;  // a `?.` met () and the rest of its chain is skipped
  Value flow_value_;
  std::vector<Value> shared_cells_;
  size_t shared_prune_at_ = 1024;
  std::vector<const Script*> scripts_;                  // innermost last
  std::vector<std::unique_ptr<Script>> eval_scripts_;   // kept alive for closures
  std::vector<const Error*> caught_;                    // for `throw;` in catch
  NameId this_name_;
  size_t* operations_;     // this thread's operation count (see note_work)
  size_t saved_operations_;  // the count of an evaluation this one runs inside
  uint64_t saved_ceiling_;
  uintptr_t stack_limit_;  // this thread's native stack guard
};

/// Thrown by `exit(v)`: ends the whole evaluation with a value.
struct ExitSignal {
  Value value;
};

}  // namespace tf::rhai
