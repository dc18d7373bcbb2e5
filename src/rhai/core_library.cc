// Functions on every type and on the small types: type_of, to_string,
// to_debug, ranges and their iterators, function pointers, parse_json
// and timestamps.

#include <chrono>
#include <cmath>

#include "rhai/builtins.h"
#include "rhai/engine.h"
#include "rhai/format.h"
#include "rhai/json_conversion.h"
#include "rhai/operators.h"

namespace tf::rhai {
namespace {

// The unchecked range access here relies on the kAnyRange parameter in the rows of the functions
// that use it.
const RangeObj& range(const Args& a) { return a[0].flat().as_range(); }
bool inclusive(const Args& a) { return a[0].flat().type() == Type::kRangeIncl; }

Value type_of_fn(CallContext&, Args a) { return Value(std::string(type_name(a[0]))); }
Value to_string_fn(CallContext&, Args a) { return Value(display_text(a[0])); }
Value to_debug_fn(CallContext&, Args a) { return Value(debug_text(a[0])); }

Value fn_name_fn(CallContext&, Args a) { return Value(a[0].flat().as_fnptr().name); }
Value fn_is_anonymous_fn(CallContext&, Args a) { return a[0].flat().as_fnptr().closure != nullptr; }

Value range2_fn(CallContext&, Args a) { return Value::range(a.int_at(0), a.int_at(1), false); }

// A zero step is reported the way Rhai's range constructor does: as a
// failure inside a call to `range`, the arithmetic error itself without a
// position ("step value cannot be zero\nin call to function 'range' (…)").
[[noreturn]] void zero_step(const CallContext& ctx) {
  Error wrapped = make_error(ErrorKind::kInFunctionCall, "range", ctx.pos());
  wrapped.inner = std::make_shared<Error>(make_error(ErrorKind::kArithmetic, "step value cannot be zero", Position{}));
  throw wrapped;
}

// Serves three kinds of row: a range with a step, three integers, or three floats. The type of the
// first argument tells them apart, and the row has already fixed the count and types of the rest.
Value step_range_fn(CallContext& ctx, Args a) {
  auto* it = new IteratorObj();
  // The result refers to the same object as `it`, so the fields written below show up in the
  // returned value.
  Value result = Value::adopt(Type::kIterator, it);
  if (a[0].flat().is_range()) {
    const RangeObj& r = a[0].flat().as_range();
    it->from = r.start;
    // The iterator's end is exclusive, so 1..=5 is stored as from 1, to 6. The test against
    // INT64_MAX keeps the increment from overflowing.
    it->to = a[0].flat().type() == Type::kRangeIncl && r.end < INT64_MAX ? r.end + 1 : r.end;
    it->step = a.int_at(1);
  } else if (a[0].flat().is_int()) {
    it->from = a.int_at(0);
    it->to = a.int_at(1);
    it->step = a.int_at(2);
  } else {
    // Only the float form sets kind; the integer forms keep the value a new IteratorObj starts
    // with.
    it->kind = IterKind::kStepFloat;
    it->ffrom = a[0].flat().as_float();
    it->fto = a[1].flat().as_float();
    it->fstep = a[2].flat().as_float();
    // NaN compares unequal to zero, so it needs its own test to be refused as a step.
    if (it->fstep == 0 || std::isnan(it->fstep)) zero_step(ctx);
    return result;
  }
  // Covers both integer forms. Negative steps pass, since only zero is refused.
  if (it->step == 0) zero_step(ctx);
  return result;
}

Value range_start_fn(CallContext&, Args a) { return range(a).start; }
Value range_end_fn(CallContext&, Args a) { return range(a).end; }
Value range_is_inclusive_fn(CallContext&, Args a) { return inclusive(a); }
Value range_is_exclusive_fn(CallContext&, Args a) { return !inclusive(a); }
// Equal bounds differ by kind: 3..=3 holds one value, while 3..3 is empty. Reversed bounds such as
// 5..2 are empty in both.
Value range_is_empty_fn(CallContext&, Args a) {
  return inclusive(a) ? range(a).start > range(a).end : range(a).start >= range(a).end;
}
// The start belongs to both kinds; the end only to the inclusive one, so 5 is in 1..=5 but not in
// 1..5.
Value range_contains_fn(CallContext&, Args a) {
  Int x = a.int_at(1);
  return x >= range(a).start && (inclusive(a) ? x <= range(a).end : x < range(a).end);
}

// Accepts either JSON or a Rhai expression, but the outcome must be a map whichever way it was
// read.
Value parse_json_fn(CallContext& ctx, Args a) {
  const std::string& text = a[0].flat().as_string();
  // The last argument turns exceptions off, so malformed text yields a discarded document that can
  // be tested below.
  Json doc = Json::parse(text, nullptr, false);
  Value v;
  // The nested engine takes over the running interpreter's options but is given no variables, so
  // the text cannot refer to those of the calling script. A map literal like `#{a: 1}` is not JSON
  // and is read this way.
  if (doc.is_discarded()) {
    // Like Rhai, text that is not JSON is read as a Rhai expression, so
    // its errors are Rhai's own.
    auto r = Engine(ctx.interpreter().options()).eval(text);
    // eval hands failures back as values; throwing the error again makes it fail the calling
    // script too.
    if (!r.ok()) throw r.error();
    v = r.value();
  } else {
    v = json_to_dynamic(doc);
  }
  // Valid JSON is not enough: `[1, 2]` parses but is refused here, with the expected and actual
  // type names also stored in the error as separate fields.
  if (!v.is_map()) {
    Error e = make_error(ErrorKind::kMismatchOutputType,
                         "Output type incorrect: " + std::string(type_name(v)) + " (expecting map)", ctx.pos());
    e.detail = "map";
    e.actual = type_name(v);
    throw e;
  }
  return v;
}

// The steady clock does not jump when the system time is changed, but its readings mean something
// only relative to each other, not as a date.
Value timestamp_fn(CallContext&, Args) {
  auto* t = new TimestampObj();
  t->at = std::chrono::steady_clock::now();
  return Value::adopt(Type::kTimestamp, t);
}

// Gives fractional seconds as a float, so 1500 ms reads as 1.5.
Value elapsed_fn(CallContext&, Args a) {
  auto d = std::chrono::steady_clock::now() - a[0].flat().as_timestamp().at;
  return std::chrono::duration<double>(d).count();
}

// First minus second, in seconds: the result is negative when the first timestamp is the earlier
// one.
Value timestamp_diff_fn(CallContext&, Args a) {
  auto d = a[0].flat().as_timestamp().at - a[1].flat().as_timestamp().at;
  return std::chrono::duration<double>(d).count();
}

// The parameter types are what entitles each function to read its arguments without checking them,
// so a row and its function must change together. `range(1, 5)` and `range(0..5, 2)` both take two
// arguments and are told apart by the type of the first.
const Builtin kCore[] = {
    {"type_of", {P::kAny}, type_of_fn},
    {"to_string", {P::kAny}, to_string_fn},
    {"to_debug", {P::kAny}, to_debug_fn},
    {"name", {P::kFnPtr}, fn_name_fn, kGetter},
    {"is_anonymous", {P::kFnPtr}, fn_is_anonymous_fn, kGetter},
    {"range", {P::kInt, P::kInt}, range2_fn},
    {"range", {P::kInt, P::kInt, P::kInt}, step_range_fn},
    {"range", {P::kFloat, P::kFloat, P::kFloat}, step_range_fn},
    {"range", {P::kAnyRange, P::kInt}, step_range_fn},
    {"start", {P::kAnyRange}, range_start_fn, kGetter},
    {"end", {P::kAnyRange}, range_end_fn, kGetter},
    {"is_inclusive", {P::kAnyRange}, range_is_inclusive_fn, kGetter},
    {"is_exclusive", {P::kAnyRange}, range_is_exclusive_fn, kGetter},
    {"is_empty", {P::kAnyRange}, range_is_empty_fn, kGetter},
    {"contains", {P::kAnyRange, P::kInt}, range_contains_fn},
    {"parse_json", {P::kString}, parse_json_fn},
    {"timestamp", {}, timestamp_fn},
    {"elapsed", {P::kTimestamp}, elapsed_fn, kGetter},
    {"-", {P::kTimestamp, P::kTimestamp}, timestamp_diff_fn},
};

}  // namespace

// find_builtins keeps pointers to these rows, so the array needs static storage.
std::span<const Builtin> core_library() { return kCore; }

}  // namespace tf::rhai
