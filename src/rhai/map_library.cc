// Object maps: keys are strings, kept in byte order. Callbacks take
// `(key, value)` or `(key)` with `this` bound to the value.

#include "rhai/builtins.h"
#include "rhai/format.h"
#include "rhai/json_conversion.h"
#include "rhai/operators.h"

namespace tf::rhai {
namespace {

const Map& map(const Args& a) { return a[0].flat().as_map(); }
Map& target(Args& a) { return a[0].flat_mut().mut_map(); }
const std::string& key(const Args& a) { return a[1].flat().as_string(); }

// A callback result that is not a bool counts as false instead of raising an error.
bool truthy(const Value& v) { return v.flat().is_bool() && v.flat().as_bool(); }

// A callback with one parameter gets only the key and can reach the value through `this`, so it
// works on `v` itself. Otherwise key and value are both passed and no `this` is given.
Value call_entry(CallContext& ctx, const Value& fn, const std::string& k, Value& v) {
  if (ctx.arity(fn, 2) == 1) return ctx.call(fn, {Value(k)}, &v);
  return ctx.call(fn, {Value(k), v});
}

Value len_fn(CallContext&, Args a) { return static_cast<Int>(map(a).size()); }
Value is_empty_fn(CallContext&, Args a) { return map(a).empty(); }
Value contains_fn(CallContext&, Args a) { return map(a).count(key(a)) > 0; }

Value keys_fn(CallContext&, Args a) {
  Array out;
  for (const auto& [k, v] : map(a)) out.push_back(Value(k));
  return Value(std::move(out));
}

Value values_fn(CallContext&, Args a) {
  Array out;
  for (const auto& [k, v] : map(a)) out.push_back(Value(v.flat()));
  return Value(std::move(out));
}

Value get_fn(CallContext&, Args a) {
  // Looks the key up with `find`, because `operator[]` would insert a missing key. A missing key
  // gives a default Value.
  auto it = map(a).find(key(a));
  return it == map(a).end() ? Value() : Value(it->second.flat());
}

Value set_fn(CallContext&, Args a) {
  target(a)[key(a)] = Value(a[2].flat());
  return Value();
}

Value remove_fn(CallContext&, Args a) {
  Map& m = target(a);
  auto it = m.find(key(a));
  if (it == m.end()) return Value();
  // The value has to be moved out before `erase`, which destroys the entry and invalidates `it`.
  Value v = std::move(it->second);
  m.erase(it);
  return v;
}

Value clear_fn(CallContext&, Args a) {
  target(a).clear();
  return Value();
}

Value mixin_fn(CallContext&, Args a) {
  // Works on a copy, so its values can be moved out without emptying the argument, and passing a
  // map to itself does not change what the loop walks.
  Map other = a[1].flat().as_map();
  Map& m = target(a);
  for (auto& [k, v] : other) m[k] = std::move(v);
  return Value();
}

Value fill_with_fn(CallContext&, Args a) {
  Map other = a[1].flat().as_map();
  Map& m = target(a);
  // `emplace` leaves an existing key alone, where `mixin_fn` overwrites it: `#{a: 1}` filled with
  // `#{a: 2, b: 3}` becomes `#{a: 1, b: 3}`, but mixed in it becomes `#{a: 2, b: 3}`.
  for (auto& [k, v] : other) m.emplace(k, std::move(v));
  return Value();
}

Value filter_fn(CallContext& ctx, Args a) {
  Map src = map(a);
  Map out;
  for (auto& [k, v] : src) {
    // Copied before the call, since a one-parameter callback receives `v` as `this` and could
    // assign to it.
    Value item = v;
    if (truthy(call_entry(ctx, a[1], k, v))) out[k] = std::move(item);
  }
  return Value(std::move(out));
}

Value map_fn(CallContext& ctx, Args a) {
  Map src = map(a);
  Map out;
  for (auto& [k, v] : src) out[k] = call_entry(ctx, a[1], k, v);
  return Value(std::move(out));
}

// Keeps (retain) or removes (drain) the entries the callback accepts;
// returns the removed ones.
Value sift(CallContext& ctx, Args a, bool keep_matches) {
  Map src = map(a);
  Map kept, removed;
  for (auto& [k, v] : src) {
    Value item = v;
    // With `keep_matches` true a hit goes to `kept`; with false a hit goes to `removed` and a miss
    // stays.
    bool hit = truthy(call_entry(ctx, a[1], k, v));
    (hit == keep_matches ? kept : removed)[k] = std::move(item);
  }
  // The target is replaced only after the last callback has returned, so a callback that throws
  // leaves it without a half-finished result.
  target(a) = std::move(kept);
  return Value(std::move(removed));
}
Value retain_fn(CallContext& ctx, Args a) { return sift(ctx, a, true); }
Value drain_fn(CallContext& ctx, Args a) { return sift(ctx, a, false); }

Value to_json_fn(CallContext&, Args a) { return Value(rhai_to_json_text(a[0].flat())); }

// The functions that call `target` carry kMut; a new one that changes its map needs the flag too.
const Builtin kMap[] = {
    {"len", {P::kMap}, len_fn},
    {"is_empty", {P::kMap}, is_empty_fn},
    {"contains", {P::kMap, P::kString}, contains_fn},
    {"keys", {P::kMap}, keys_fn},
    {"values", {P::kMap}, values_fn},
    {"get", {P::kMap, P::kString}, get_fn},
    {"set", {P::kMap, P::kString, P::kAny}, set_fn, kMut},
    {"remove", {P::kMap, P::kString}, remove_fn, kMut},
    {"clear", {P::kMap}, clear_fn, kMut},
    {"mixin", {P::kMap, P::kMap}, mixin_fn, kMut},
    {"fill_with", {P::kMap, P::kMap}, fill_with_fn, kMut},
    {"filter", {P::kMap, P::kCallback}, filter_fn},
    {"map", {P::kMap, P::kCallback}, map_fn},
    {"retain", {P::kMap, P::kCallback}, retain_fn, kMut},
    {"drain", {P::kMap, P::kCallback}, drain_fn, kMut},
    {"to_json", {P::kMap}, to_json_fn},
};

}  // namespace

std::span<const Builtin> map_library() { return kMap; }

}  // namespace tf::rhai
