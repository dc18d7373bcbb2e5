/*
 * Finds the built-in for a call in two steps: the name selects a list of rows, then the argument
 * count and run-time types select one row from it. The lists are gathered once from the library
 * tables and shared by later calls. The span helpers turn script-style starts, lengths and ranges
 * into bounds that fit a sequence.
 */
#include "rhai/builtins.h"

#include <algorithm>
#include <unordered_map>

namespace tf::rhai {

// With n = 3, start -2 becomes 1 and length 5 is cut to the 2 elements left, giving (1, 2).
std::pair<size_t, size_t> clip_span(Int start, Int length, size_t n) {
  Int size = static_cast<Int>(n);
  if (start < 0) start = std::max<Int>(0, size + start);
  if (start > size) start = size;
  if (length < 0) length = 0;
  // Comparing against the room left avoids computing start + length when that sum could overflow.
  Int end = length > size - start ? size : start + length;
  return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

std::pair<size_t, size_t> range_span(const Value& range, size_t n) {
  Int from = std::max<Int>(0, range.as_range().start), to = range.as_range().end;
  if (range.type() == Type::kRangeIncl && to < INT64_MAX) ++to;
  return clip_span(from, to > from ? to - from : 0, n);
}

bool matches(P p, const Value& value) {
  const Value& v = value.flat();
  switch (p) {
    case P::kAny: return true;
    case P::kUnit: return v.is_unit();
    case P::kBool: return v.is_bool();
    case P::kInt: return v.is_int();
    case P::kFloat: return v.is_float();
    case P::kChar: return v.is_char();
    case P::kString: return v.is_string();
    case P::kArray: return v.is_array();
    case P::kMap: return v.is_map();
    case P::kFnPtr: return v.is_fnptr();
    case P::kRange: return v.type() == Type::kRange;
    case P::kRangeIncl: return v.type() == Type::kRangeIncl;
    case P::kBlob: return v.type() == Type::kBlob;
    case P::kTimestamp: return v.type() == Type::kTimestamp;
    case P::kNumber: return v.is_int() || v.is_float();
    case P::kText: return v.is_string() || v.is_char();
    case P::kCallback: return v.is_fnptr() || v.is_string();
    case P::kAnyRange: return v.is_range();
  }
  return false;
}

// Built on the first call and never freed. It stores pointers into the library tables, so their
// rows must stay in place; library order, then row order, fixes the order of overloads.
const std::vector<const Builtin*>* find_builtins(const std::string& name) {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, std::vector<const Builtin*>>();
    for (auto lib : {core_library(), math_library(), string_library(), array_library(), map_library()})
      for (const Builtin& b : lib) (*t)[b.name].push_back(&b);
    return t;
  }();
  auto it = table->find(name);
  return it == table->end() ? nullptr : &it->second;
}

// The first match wins, so a row with a broad type such as kAny hides later rows of the same
// length that it also covers.
const Builtin* select_builtin(const std::vector<const Builtin*>& rows, const Value* args, size_t n) {
  for (const Builtin* b : rows) {
    if (b->params.size() != n) continue;
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) ok = matches(b->params[i], args[i]);
    if (ok) return b;
  }
  return nullptr;
}

}  // namespace tf::rhai
