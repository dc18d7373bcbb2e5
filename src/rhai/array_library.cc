// Arrays and blobs. Callbacks follow Rhai's conventions: `(item)`,
// `(item, index)`, or no parameter with `this` bound to the item; a
// predicate counts as true only when it returns `true`.

#include <algorithm>

#include "rhai/builtins.h"
#include "rhai/operators.h"

namespace tf::rhai {
namespace {

// The reference leads into the argument itself. Functions that run a callback copy the array
// first, because script code might change it while they loop.
const Array& arr(const Args& a) { return a[0].flat().as_array(); }
// The writable counterpart of arr(). The functions that call it are registered with kMut in the
// table below, and a new one needs the same.
Array& target(Args& a) { return a[0].flat_mut().mut_array(); }

bool truthy(const Value& v) { return v.flat().is_bool() && v.flat().as_bool(); }

// Reads a span from argument k: either a range, or a start with an optional length in argument k +
// 1. The result is a start index and a count. Callers turn both into iterators without checking
// again, so the two helpers must keep start plus count within n.
std::pair<size_t, size_t> span_of(const Args& a, size_t k, size_t n) {
  const Value& v = a[k].flat();
  if (v.is_range()) return range_span(v, n);
  // With no length given, the largest integer stands for "up to the end" and clip_span cuts it
  // down to what is there.
  return clip_span(v.as_int(), a.size > k + 1 && a[k + 1].flat().is_int() ? a.int_at(k + 1) : INT64_MAX, n);
}

Value len_fn(CallContext&, Args a) { return static_cast<Int>(arr(a).size()); }
Value is_empty_fn(CallContext&, Args a) { return arr(a).empty(); }

Value contains_fn(CallContext&, Args a) {
  for (const Value& v : arr(a))
    if (values_equal(v, a[1])) return true;
  return false;
}

// Turns the optional start argument into an index from 0 to n. Negative values count from the end:
// with n = 5, -2 gives 3 and -9 gives 0. A start of 9 gives 5, so the caller's loop does not run
// at all.
size_t start_index(const Args& a, size_t k, size_t n) {
  if (a.size <= k) return 0;
  Int s = a.int_at(k);
  // The sum is done in signed Int; in size_t a start before the first element would wrap to a huge
  // index.
  if (s < 0) s = std::max<Int>(0, static_cast<Int>(n) + s);
  return static_cast<size_t>(std::min<Int>(s, static_cast<Int>(n)));
}

Value index_of_value_fn(CallContext&, Args a) {
  const Array& xs = arr(a);
  for (size_t k = start_index(a, 2, xs.size()); k < xs.size(); ++k)
    if (values_equal(xs[k], a[1])) return static_cast<Int>(k);
  return Int{-1};
}

// Searches by predicate where index_of_value_fn compares for equality. It loops over a copy, so a
// callback that changes the array cannot shift the positions being reported.
Value index_of_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  for (size_t k = start_index(a, 2, xs.size()); k < xs.size(); ++k)
    if (truthy(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)))) return static_cast<Int>(k);
  return Int{-1};
}

Value find_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  for (size_t k = start_index(a, 2, xs.size()); k < xs.size(); ++k) {
    // Saved before the call, because a callback with `this` bound to the element may change xs[k];
    // the caller gets the element as it was.
    Value item = xs[k];
    if (truthy(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)))) return item;
  }
  return Value();
}

Value find_map_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  for (size_t k = start_index(a, 2, xs.size()); k < xs.size(); ++k) {
    Value r = ctx.call_with_item(a[1], xs[k], static_cast<Int>(k));
    // Any value other than unit ends the search, so a callback result of false or 0 counts as
    // found.
    if (!r.flat().is_unit()) return r;
  }
  return Value();
}

Value filter_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  Array out;
  for (size_t k = 0; k < xs.size(); ++k) {
    // The untouched copy is what goes into the result, so changes a callback makes through `this`
    // do not show up there.
    Value item = xs[k];
    if (truthy(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)))) out.push_back(std::move(item));
  }
  return Value(std::move(out));
}

Value map_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  Array out;
  out.reserve(xs.size());
  for (size_t k = 0; k < xs.size(); ++k) out.push_back(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)));
  return Value(std::move(out));
}

// Stops at the first element accepted; an empty array gives false.
Value some_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  for (size_t k = 0; k < xs.size(); ++k)
    if (truthy(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)))) return true;
  return false;
}

// Stops at the first element not accepted; an empty array gives true, without a call.
Value all_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  for (size_t k = 0; k < xs.size(); ++k)
    if (!truthy(ctx.call_with_item(a[1], xs[k], static_cast<Int>(k)))) return false;
  return true;
}

// Shared by reduce and reduce_rev. The callback's result becomes the accumulator for the next
// call, and an empty array returns the initial value unchanged.
Value fold(CallContext& ctx, Args a, bool reverse) {
  Array xs = arr(a);
  // Without an initial value the accumulator starts as unit, not as the first element, so for [1,
  // 2] the first call sees unit and 1.
  Value acc = a.size > 2 ? a[2] : Value();
  int arity = ctx.arity(a[1], 3);
  for (size_t n = 0; n < xs.size(); ++n) {
    // In reverse the index passed on is still the real position: with three elements, n = 0 gives
    // k = 2.
    size_t k = reverse ? xs.size() - 1 - n : n;
    // The number of parameters picks the call: three or more add the index, exactly one takes the
    // accumulator with `this` bound to the element, and otherwise the accumulator and the element
    // are passed.
    if (arity >= 3) acc = ctx.call(a[1], {acc, xs[k], Value(static_cast<Int>(k))});
    else if (arity == 1) acc = ctx.call(a[1], {acc}, &xs[k]);
    else acc = ctx.call(a[1], {acc, xs[k]});
  }
  return acc;
}
Value reduce_fn(CallContext& ctx, Args a) { return fold(ctx, a, false); }
Value reduce_rev_fn(CallContext& ctx, Args a) { return fold(ctx, a, true); }

// Stops at the end of the shorter array: lengths 3 and 5 make three calls, and the surplus
// elements are ignored.
Value zip_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  Array ys = a[1].flat().as_array();
  int arity = ctx.arity(a[2], 3);
  Array out;
  for (size_t k = 0; k < std::min(xs.size(), ys.size()); ++k) {
    if (arity >= 3) out.push_back(ctx.call(a[2], {xs[k], ys[k], Value(static_cast<Int>(k))}));
    else out.push_back(ctx.call(a[2], {xs[k], ys[k]}));
  }
  return Value(std::move(out));
}

// Returns a new array and leaves the receiver as it is, although it is registered with kMut.
Value extract_fn(CallContext&, Args a) {
  const Array& xs = arr(a);
  auto [from, n] = span_of(a, 1, xs.size());
  return Value(Array(xs.begin() + static_cast<long>(from), xs.begin() + static_cast<long>(from + n)));
}

// Negative indexes count from the end, without clamping: in an array of three, -1 reads index 2,
// while -4 and 3 both give unit.
Value get_fn(CallContext&, Args a) {
  const Array& xs = arr(a);
  Int k = a.int_at(1);
  if (k < 0) k += static_cast<Int>(xs.size());
  if (k < 0 || k >= static_cast<Int>(xs.size())) return Value();
  return xs[static_cast<size_t>(k)];
}

Value push_fn(CallContext& ctx, Args a) {
  // The limit is checked before the array is touched, so a refused push adds nothing.
  check_array_size(arr(a).size() + 1, ctx.pos());
  target(a).push_back(Value(a[1].flat()));
  return Value();
}

// An array argument is joined element by element, while anything else is added as a single
// element. To add an array as one nested element, push is the function to use.
Value append_fn(CallContext& ctx, Args a) {
  const Value& v = a[1].flat();
  check_array_size(arr(a).size() + (v.is_array() ? v.as_array().size() : 1), ctx.pos());
  if (v.is_array()) {
    // The copy matters when an array is appended to itself: insert must not be given a range from
    // the container it is changing.
    Array more = v.as_array();
    Array& xs = target(a);
    xs.insert(xs.end(), more.begin(), more.end());
  } else {
    target(a).push_back(Value(v));
  }
  return Value();
}

// Clamps the position instead of failing. With three elements, -1 inserts before the last one, -9
// at the front and 9 at the end.
Value insert_fn(CallContext& ctx, Args a) {
  check_array_size(arr(a).size() + 1, ctx.pos());
  Array& xs = target(a);
  Int n = static_cast<Int>(xs.size());
  Int k = a.int_at(1);
  if (k < 0) k = std::max<Int>(0, n + k);
  if (k > n) k = n;
  xs.insert(xs.begin() + k, Value(a[2].flat()));
  return Value();
}

Value pop_fn(CallContext&, Args a) {
  Array& xs = target(a);
  if (xs.empty()) return Value();
  Value v = std::move(xs.back());
  xs.pop_back();
  return v;
}

Value shift_fn(CallContext&, Args a) {
  Array& xs = target(a);
  if (xs.empty()) return Value();
  Value v = std::move(xs.front());
  xs.erase(xs.begin());
  return v;
}

// Unlike insert_fn this does not clamp: an index outside the array removes nothing and returns
// unit.
Value remove_fn(CallContext&, Args a) {
  Array& xs = target(a);
  Int k = a.int_at(1);
  if (k < 0) k += static_cast<Int>(xs.size());
  if (k < 0 || k >= static_cast<Int>(xs.size())) return Value();
  Value v = std::move(xs[static_cast<size_t>(k)]);
  xs.erase(xs.begin() + k);
  return v;
}

Value clear_fn(CallContext&, Args a) {
  target(a).clear();
  return Value();
}

// Keeps the first n elements. A negative n counts as zero and empties the array; the size test
// stops resize from growing it.
Value truncate_fn(CallContext&, Args a) {
  Array& xs = target(a);
  Int n = std::max<Int>(0, a.int_at(1));
  if (n < static_cast<Int>(xs.size())) xs.resize(static_cast<size_t>(n));
  return Value();
}

// Keeps the last n elements: [1, 2, 3, 4] with n = 2 becomes [3, 4]. An n at or beyond the length
// changes nothing.
Value chop_fn(CallContext&, Args a) {
  Array& xs = target(a);
  Int n = std::max<Int>(0, a.int_at(1));
  if (n < static_cast<Int>(xs.size())) xs.erase(xs.begin(), xs.end() - n);
  return Value();
}

Value pad_fn(CallContext& ctx, Args a) {
  Int n = a.int_at(1);
  // Besides handling arrays that are long enough, this return rules out a negative n, so the
  // unsigned subtraction below cannot wrap.
  if (n <= static_cast<Int>(arr(a).size())) return Value();
  // SIZE_MAX is the largest size there is, so the ordinary size check rejects the request before
  // any memory is asked for.
  if (n > static_cast<Int>(kMaxContainerLength)) check_array_size(SIZE_MAX, ctx.pos());
  ctx.charge(static_cast<size_t>(n) - arr(a).size());
  target(a).resize(static_cast<size_t>(n), Value(a[2].flat()));
  return Value();
}

Value reverse_fn(CallContext&, Args a) {
  Array& xs = target(a);
  std::reverse(xs.begin(), xs.end());
  return Value();
}

// The natural order of sortable scalars; all elements must share a type.
void check_sortable(CallContext& ctx, const Array& xs) {
  if (xs.empty()) return;
  Type t = xs[0].flat().type();
  // The first element sets the type for all, so a mix of ints and floats is refused too.
  bool ok = t == Type::kInt || t == Type::kFloat || t == Type::kString || t == Type::kChar || t == Type::kBool ||
            t == Type::kUnit;
  for (const Value& v : xs) ok = ok && v.flat().type() == t;
  if (!ok) {
    Error e = make_error(ErrorKind::kFunctionNotFound,
                         "Function not found: elements of different types cannot be sorted", ctx.pos());
    e.detail = "elements of different types cannot be sorted";
    throw e;
  }
}

// Reads y with the accessor for x's type, so both must have the same type; callers run
// check_sortable first. Unit values compare as equal, which leaves their order alone.
bool natural_less(const Value& x, const Value& y) {
  const Value& a = x.flat();
  const Value& b = y.flat();
  switch (a.type()) {
    case Type::kInt: return a.as_int() < b.as_int();
    case Type::kFloat: return a.as_float() < b.as_float();
    case Type::kString: return a.as_string() < b.as_string();
    case Type::kChar: return a.as_char() < b.as_char();
    case Type::kBool: return a.as_bool() < b.as_bool();
    default: return false;
  }
}

Value sort_fn(CallContext& ctx, Args a) {
  check_sortable(ctx, arr(a));
  Array xs = arr(a);
  // The sort works on a copy that replaces the receiver's contents only once it is in order.
  std::stable_sort(xs.begin(), xs.end(), natural_less);
  target(a) = std::move(xs);
  return Value();
}

Value sort_desc_fn(CallContext& ctx, Args a) {
  check_sortable(ctx, arr(a));
  Array xs = arr(a);
  // Swapping the operands gives descending order while equal elements keep their order, which
  // reversing an ascending result would not do.
  std::stable_sort(xs.begin(), xs.end(), [](const Value& x, const Value& y) { return natural_less(y, x); });
  target(a) = std::move(xs);
  return Value();
}

// A comparer returns an int (negative: first goes first) or a bool (true:
// first goes first). Its ordinary errors count as "equal", as in Rhai;
// exceeded limits still stop the script.
bool compare_with(CallContext& ctx, const Value& fn, const Value& x, const Value& y) {
  try {
    Value r = ctx.call(fn, {x, y});
    const Value& v = r.flat();
    // Zero and positive results both mean "not before"; the sort learns that y goes first by
    // asking again with the operands swapped.
    if (v.is_int()) return v.as_int() < 0;
    if (v.is_bool()) return v.as_bool();
    return false;
  } catch (Error& e) {
    if (e.is_system()) throw;
    return false;
  }
}

// Sorts a copy, so the callback does not see a half-sorted receiver and an error that escapes
// leaves the receiver unsorted but whole. sort_by_fn stores the result in the receiver,
// order_by_fn returns it.
Array sorted_by(CallContext& ctx, const Array& src, const Value& fn) {
  Array xs = src;
  std::stable_sort(xs.begin(), xs.end(),
                   [&](const Value& x, const Value& y) { return compare_with(ctx, fn, x, y); });
  return xs;
}

Value sort_by_fn(CallContext& ctx, Args a) {
  Array xs = sorted_by(ctx, arr(a), a[1]);
  target(a) = std::move(xs);
  return Value();
}

// The counterpart of sort_fn that returns the sorted copy and leaves the receiver in its old
// order.
Value order_fn(CallContext& ctx, Args a) {
  check_sortable(ctx, arr(a));
  Array xs = arr(a);
  std::stable_sort(xs.begin(), xs.end(), natural_less);
  return Value(std::move(xs));
}
Value order_desc_fn(CallContext& ctx, Args a) {
  check_sortable(ctx, arr(a));
  Array xs = arr(a);
  std::stable_sort(xs.begin(), xs.end(), [](const Value& x, const Value& y) { return natural_less(y, x); });
  return Value(std::move(xs));
}
Value order_by_fn(CallContext& ctx, Args a) { return Value(sorted_by(ctx, arr(a), a[1])); }

// Compares each element only with the last one kept, so just neighbouring repeats go: [1, 1, 2, 1]
// becomes [1, 2, 1]. An optional callback receives the kept element first and the candidate
// second.
Value dedup_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  Array out;
  for (Value& v : xs) {
    bool dup = false;
    if (!out.empty()) {
      if (a.size > 1) dup = truthy(ctx.call(a[1], {out.back(), v}));
      else dup = values_equal(out.back(), v);
    }
    if (!dup) out.push_back(std::move(v));
  }
  target(a) = std::move(out);
  return Value();
}

// Splits the elements into those the callback accepts and the rest.
std::pair<Array, Array> partition(CallContext& ctx, const Array& src, const Value& fn) {
  Array xs = src;
  Array yes, no;
  for (size_t k = 0; k < xs.size(); ++k) {
    // Copied before the call, so both halves hold the elements as they were, whatever the callback
    // does through `this`.
    Value item = xs[k];
    if (truthy(ctx.call_with_item(fn, xs[k], static_cast<Int>(k)))) yes.push_back(std::move(item));
    else no.push_back(std::move(item));
  }
  return {std::move(yes), std::move(no)};
}

// Keeps the chosen elements in the receiver and returns the others. The second argument selects
// the form: an int or a range describes a span, anything else is a predicate for partition().
Value retain_fn(CallContext& ctx, Args a) {
  if (a[1].flat().is_int() || a[1].flat().is_range()) {
    Array xs = arr(a);
    auto [from, n] = span_of(a, 1, xs.size());
    // With from = 1 and n = 2, [1, 2, 3, 4, 5] keeps [2, 3] and returns [1, 4, 5], the pieces on
    // both sides joined in order.
    Array kept(xs.begin() + static_cast<long>(from), xs.begin() + static_cast<long>(from + n));
    Array removed(xs.begin(), xs.begin() + static_cast<long>(from));
    removed.insert(removed.end(), xs.begin() + static_cast<long>(from + n), xs.end());
    target(a) = std::move(kept);
    return Value(std::move(removed));
  }
  auto [yes, no] = partition(ctx, arr(a), a[1]);
  target(a) = std::move(yes);
  return Value(std::move(no));
}

// The mirror of retain_fn: the chosen elements are returned and the others stay. The span from 1
// of length 2 in [1, 2, 3, 4, 5] returns [2, 3] and leaves [1, 4, 5].
Value drain_fn(CallContext& ctx, Args a) {
  if (a[1].flat().is_int() || a[1].flat().is_range()) {
    Array xs = arr(a);
    auto [from, n] = span_of(a, 1, xs.size());
    Array removed(xs.begin() + static_cast<long>(from), xs.begin() + static_cast<long>(from + n));
    xs.erase(xs.begin() + static_cast<long>(from), xs.begin() + static_cast<long>(from + n));
    target(a) = std::move(xs);
    return Value(std::move(removed));
  }
  auto [yes, no] = partition(ctx, arr(a), a[1]);
  target(a) = std::move(no);
  return Value(std::move(yes));
}

Value splice_fn(CallContext& ctx, Args a) {
  Array xs = arr(a);
  // The replacement is the last argument in both forms, with a range or with start and length. The
  // check ignores the elements about to be removed, so it tests an upper bound of the final
  // length.
  check_array_size(xs.size() + a[a.size - 1].flat().as_array().size(), ctx.pos());
  auto [from, n] = span_of(a, 1, xs.size());
  Array repl = a[a.size - 1].flat().as_array();
  xs.erase(xs.begin() + static_cast<long>(from), xs.begin() + static_cast<long>(from + n));
  // The position is worked out again from begin(), because the erase invalidated earlier
  // iterators. A count of zero makes the whole call a plain insertion.
  xs.insert(xs.begin() + static_cast<long>(from), repl.begin(), repl.end());
  target(a) = std::move(xs);
  return Value();
}

// Cuts the array at k, keeping the head and returning the tail. k is clamped as in insert_fn: [1,
// 2, 3, 4] with -1 keeps [1, 2, 3] and returns [4].
Value split_fn(CallContext&, Args a) {
  Array& xs = target(a);
  Int n = static_cast<Int>(xs.size());
  Int k = a.int_at(1);
  if (k < 0) k = std::max<Int>(0, n + k);
  k = std::min(k, n);
  Array rest(xs.begin() + k, xs.end());
  xs.resize(static_cast<size_t>(k));
  return Value(std::move(rest));
}

Value set_fn(CallContext&, Args a) {
  Array& xs = target(a);
  Int k = a.int_at(1);
  if (k < 0) k += static_cast<Int>(xs.size());
  // An index outside the array is ignored without an error and does not extend it.
  if (k >= 0 && k < static_cast<Int>(xs.size())) xs[static_cast<size_t>(k)] = Value(a[2].flat());
  return Value();
}

// Works on the receiver itself, so what the callback writes through `this` stays in the array. Its
// one parameter is the index, not the item as in the other callbacks.
Value for_each_fn(CallContext& ctx, Args a) {
  Array& xs = target(a);
  int arity = ctx.arity(a[1], 1);
  for (size_t k = 0; k < xs.size(); ++k) {
    Value item = std::move(xs[k]);
    if (arity >= 1) ctx.call(a[1], {Value(static_cast<Int>(k))}, &item);
    else ctx.call(a[1], {}, &item);
    // The callback may have shortened the array; the item is then dropped, since its slot no
    // longer exists.
    if (k < xs.size()) xs[k] = std::move(item);
  }
  return Value();
}

// Blobs: byte arrays.
Value blob_fn(CallContext& ctx, Args a) {
  // A missing or negative length gives an empty blob.
  Int n = a.size > 0 ? std::max<Int>(0, a.int_at(0)) : 0;
  if (n > static_cast<Int>(kMaxContainerLength)) check_array_size(SIZE_MAX, ctx.pos());
  // The length is charged before the blob is allocated, so the cost is counted before the work is
  // done.
  ctx.charge(static_cast<size_t>(n));
  return Value::from_blob(Blob(static_cast<size_t>(n), a.size > 1 ? static_cast<uint8_t>(a.int_at(1)) : 0));
}
Value blob_len_fn(CallContext&, Args a) { return static_cast<Int>(a[0].flat().as_blob().size()); }
Value blob_push_fn(CallContext& ctx, Args a) {
  check_array_size(a[0].flat().as_blob().size() + 1, ctx.pos());
  // The cast keeps only the low eight bits: 256 is stored as 0 and -1 as 255.
  a[0].flat_mut().mut_blob().push_back(static_cast<uint8_t>(a.int_at(1)));
  return Value();
}

// Several rows under one name are its overloads. Optional arguments get a row of their own, and
// the shared function tells the forms apart by a.size, so a new optional argument needs both a row
// and such a test. retain and drain have no row for a lone int, so a span given by numbers needs
// its length as well.
const Builtin kArray[] = {
    {"len", {P::kArray}, len_fn, kGetter},
    {"is_empty", {P::kArray}, is_empty_fn, kGetter},
    {"contains", {P::kArray, P::kAny}, contains_fn},
    {"index_of", {P::kArray, P::kFnPtr}, index_of_fn},
    {"index_of", {P::kArray, P::kFnPtr, P::kInt}, index_of_fn},
    {"index_of", {P::kArray, P::kAny}, index_of_value_fn},
    {"index_of", {P::kArray, P::kAny, P::kInt}, index_of_value_fn},
    {"find", {P::kArray, P::kCallback}, find_fn},
    {"find", {P::kArray, P::kCallback, P::kInt}, find_fn},
    {"find_map", {P::kArray, P::kCallback}, find_map_fn},
    {"find_map", {P::kArray, P::kCallback, P::kInt}, find_map_fn},
    {"filter", {P::kArray, P::kCallback}, filter_fn},
    {"map", {P::kArray, P::kCallback}, map_fn},
    {"reduce", {P::kArray, P::kCallback}, reduce_fn},
    {"reduce", {P::kArray, P::kCallback, P::kAny}, reduce_fn},
    {"reduce_rev", {P::kArray, P::kCallback}, reduce_rev_fn},
    {"reduce_rev", {P::kArray, P::kCallback, P::kAny}, reduce_rev_fn},
    {"some", {P::kArray, P::kCallback}, some_fn},
    {"all", {P::kArray, P::kCallback}, all_fn},
    {"zip", {P::kArray, P::kArray, P::kCallback}, zip_fn},
    {"extract", {P::kArray, P::kInt}, extract_fn, kMut},
    {"extract", {P::kArray, P::kInt, P::kInt}, extract_fn, kMut},
    {"extract", {P::kArray, P::kAnyRange}, extract_fn, kMut},
    {"get", {P::kArray, P::kInt}, get_fn, kMut},
    {"push", {P::kArray, P::kAny}, push_fn, kMut},
    {"append", {P::kArray, P::kAny}, append_fn, kMut},
    {"insert", {P::kArray, P::kInt, P::kAny}, insert_fn, kMut},
    {"pop", {P::kArray}, pop_fn, kMut},
    {"shift", {P::kArray}, shift_fn, kMut},
    {"remove", {P::kArray, P::kInt}, remove_fn, kMut},
    {"clear", {P::kArray}, clear_fn, kMut},
    {"truncate", {P::kArray, P::kInt}, truncate_fn, kMut},
    {"chop", {P::kArray, P::kInt}, chop_fn, kMut},
    {"pad", {P::kArray, P::kInt, P::kAny}, pad_fn, kMut},
    {"reverse", {P::kArray}, reverse_fn, kMut},
    {"sort", {P::kArray}, sort_fn, kMut},
    {"sort", {P::kArray, P::kCallback}, sort_by_fn, kMut},
    {"sort_by", {P::kArray, P::kCallback}, sort_by_fn, kMut},
    {"sort_desc", {P::kArray}, sort_desc_fn, kMut},
    {"order", {P::kArray}, order_fn, kMut},
    {"order_desc", {P::kArray}, order_desc_fn, kMut},
    {"order_by", {P::kArray, P::kCallback}, order_by_fn, kMut},
    {"dedup", {P::kArray}, dedup_fn, kMut},
    {"dedup", {P::kArray, P::kCallback}, dedup_fn, kMut},
    {"retain", {P::kArray, P::kCallback}, retain_fn, kMut},
    {"retain", {P::kArray, P::kInt, P::kInt}, retain_fn, kMut},
    {"retain", {P::kArray, P::kAnyRange}, retain_fn, kMut},
    {"drain", {P::kArray, P::kCallback}, drain_fn, kMut},
    {"drain", {P::kArray, P::kInt, P::kInt}, drain_fn, kMut},
    {"drain", {P::kArray, P::kAnyRange}, drain_fn, kMut},
    {"splice", {P::kArray, P::kInt, P::kInt, P::kArray}, splice_fn, kMut},
    {"splice", {P::kArray, P::kAnyRange, P::kArray}, splice_fn, kMut},
    {"split", {P::kArray, P::kInt}, split_fn, kMut},
    {"set", {P::kArray, P::kInt, P::kAny}, set_fn, kMut},
    {"for_each", {P::kArray, P::kCallback}, for_each_fn, kMut},
    {"blob", {}, blob_fn},
    {"blob", {P::kInt}, blob_fn},
    {"blob", {P::kInt, P::kInt}, blob_fn},
    {"len", {P::kBlob}, blob_len_fn, kGetter},
    {"push", {P::kBlob, P::kInt}, blob_push_fn, kMut},
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const Builtin> array_library() { return kArray; }

}  // namespace tf::rhai
