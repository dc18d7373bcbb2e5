// The built-in function table of the Rhai standard library.
//
// Every built-in is one row: a name, the parameter types it accepts, a
// flag word and a small uniform function `Value f(CallContext&, Args)`.
// Overloads are separate rows with the same name; a call picks the first
// row whose parameter types match the runtime types of the arguments, the
// way Rhai dispatches on exact types (`sqrt(16)` finds no row for i64).
// The rows live in one table per library (core, math, string, array, map),
// gathered by `find_builtins`.
//
// The first argument is passed by reference: a method call on a variable
// (`a.push(1)`, or `push(a, 1)`) lets the built-in modify the variable.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rhai/error.h"
#include "rhai/value.h"

namespace tf::rhai {

/// Parameter types of a built-in row. kNumber accepts i64 and f64, kText
/// accepts string and char, kCallback accepts Fn and string (a function
/// name), kAnyRange accepts both range kinds.
enum class P : uint8_t {
  kAny, kUnit, kBool, kInt, kFloat, kChar, kString, kArray, kMap, kFnPtr, kRange, kRangeIncl, kBlob, kTimestamp,
  kNumber, kText, kCallback, kAnyRange,
};

/// Row flags.
enum : uint8_t {
  kNone = 0,
  /// Modifies (or, as in Rhai, merely borrows mutably) its first argument:
  /// refused on constants.
  kMut = 1,
  /// Also readable as a property (`s.len`, `x.is_odd`).
  kGetter = 2,
};

/// Arguments of a built-in call; `args[0]` may alias the caller's variable.
struct Args {
  Value* data;
  size_t size;
  Value& operator[](size_t i) const { return data[i]; }
  /// Argument `k` as an integer (its row declared it one).
  Int int_at(size_t k) const { return data[k].flat().as_int(); }
};

class Interpreter;

/// What a built-in may ask of the running interpreter: call a function
/// value (for callbacks), print, and know the call's position for errors.
class CallContext {
 public:
  CallContext(Interpreter& interp, Position pos, const std::string& fn_name)
      : interp_(interp), pos_(pos), fn_name_(fn_name) {}

  Position pos() const { return pos_; }
  const std::string& fn_name() const { return fn_name_; }

  /// Calls a function pointer or a function named by a string with the
  /// given arguments (and `this` when non-null); errors in the callback
  /// are wrapped as "in closure call" / "in call to function".
  Value call(const Value& fn, std::vector<Value> args, Value* this_ptr = nullptr);
  /// The number of parameters the callback declares (excluding captured
  /// variables), or -1 when unknown (a built-in named by string).
  int arity(const Value& fn, int max_wanted);
  /// Calls a callback following Rhai's convention for array methods:
  /// `(item, index)`, `(item)` or `()` with `this` bound to the item.
  Value call_with_item(const Value& fn, Value& item, Int index);
  /// Accounts for work proportional to `n` elements (operation limit).
  void charge(size_t n);
  Interpreter& interpreter() { return interp_; }

  /// Errors of this call.
  [[noreturn]] void fail(ErrorKind kind, std::string message) const;

 private:
  Interpreter& interp_;
  Position pos_;
  const std::string& fn_name_;
};

using BuiltinFn = Value (*)(CallContext& ctx, Args args);

struct Builtin {
  const char* name;
  std::vector<P> params;
  BuiltinFn fn;
  uint8_t flags = kNone;
};

/// Argument helpers shared by the libraries: the slice [start, start +
/// length) of a sequence of n elements, as (first, count), clipped to the
/// sequence; a negative start counts from the end.
std::pair<size_t, size_t> clip_span(Int start, Int length, size_t n);
/// The slice a range value (`a..b`, `a..=b`) selects, clipped.
std::pair<size_t, size_t> range_span(const Value& range, size_t n);

/// Does the value match the parameter type?
bool matches(P p, const Value& v);

/// All rows with this name, or null.
const std::vector<const Builtin*>* find_builtins(const std::string& name);
/// The first row of the list matching the arguments, or null.
const Builtin* select_builtin(const std::vector<const Builtin*>& rows, const Value* args, size_t n);

/// The library tables.
std::span<const Builtin> core_library();
std::span<const Builtin> math_library();
std::span<const Builtin> string_library();
std::span<const Builtin> array_library();
std::span<const Builtin> map_library();

}  // namespace tf::rhai
