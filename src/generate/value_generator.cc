#include "generate/value_generator.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"
#include "generate/number_literal.h"
#include "json/json_text.h"

namespace tf {

namespace {

using Result = Expected<Json, GeneratorError>;

/// The text inside `name(...)` when the already trimmed `text` is exactly
/// that call.
std::optional<std::string_view> call_arguments(std::string_view text, std::string_view name) {
  if (!text.starts_with(name)) return std::nullopt;
  text.remove_prefix(name.size());
  if (!text.starts_with('(') || text.size() < 2 || !text.ends_with(')')) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

/// The state of one top-level evaluation, shared by its nested elements.
struct Evaluation {
  ChaChaRng& rng;
  uint64_t size_left = kMaxGeneratedSize;
  int depth = 0;
};

/// Reserves room for `n` more list elements or string characters.
std::optional<GeneratorError> take_size(Evaluation& ev, uint64_t n) {
  if (n > ev.size_left) {
    return GeneratorError(GeneratorErrorCode::kSizeLimit, std::to_string(kMaxGeneratedSize));
  }
  ev.size_left -= n;
  return std::nullopt;
}

/// The bounds of a length (str, list) in order and under the limit.
std::optional<GeneratorError> check_length_bounds(uint64_t lo, uint64_t hi) {
  if (lo > hi) return GeneratorError(GeneratorErrorCode::kEmptyRange, std::to_string(lo), std::to_string(hi));
  if (hi > kMaxGeneratedSize) {
    return GeneratorError(GeneratorErrorCode::kLengthLimit, std::to_string(hi),
                          std::to_string(kMaxGeneratedSize));
  }
  return std::nullopt;
}

/// The two bounds of int, float or str: parsed values and their texts.
template <class T>
struct Range {
  T lo, hi;
  std::string_view lo_text, hi_text;
};

template <class T>
using Parser = Expected<T, GeneratorError> (*)(std::string_view);

/// INNER cut at every comma, pieces trimmed; exactly two are required,
/// each parsed with `parse`.
template <class T>
Expected<Range<T>, GeneratorError> parse_range(std::string_view inner, Parser<T> parse) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    const size_t comma = inner.find(',', start);
    pieces.push_back(trim(inner.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces.size() != 2) {
    return unexpected(GeneratorError(GeneratorErrorCode::kArgCount, std::to_string(pieces.size())));
  }
  auto lo = parse(pieces[0]);
  if (!lo) return unexpected(lo.error());
  auto hi = parse(pieces[1]);
  if (!hi) return unexpected(hi.error());
  return Range<T>{*lo, *hi, pieces[0], pieces[1]};
}

Result evaluate(std::string_view expr, Evaluation& ev);

// int(LO, HI): uniform integer over [LO, HI]; one draw (redrawn only to
// reject the biased zone).
Result generate_int(std::string_view inner, Evaluation& ev) {
  auto r = parse_range<int64_t>(inner, parse_int64);
  if (!r) return unexpected(r.error());
  if (r->lo > r->hi) return unexpected(GeneratorError(GeneratorErrorCode::kEmptyRange, r->lo_text, r->hi_text));
  return Json(ev.rng.uniform_i64(r->lo, r->hi));
}

// float(LO, HI): LO + (HI - LO) * u with u in [0, 1) from one draw.
Result generate_float(std::string_view inner, Evaluation& ev) {
  auto r = parse_range<double>(inner, parse_float64);
  if (!r) return unexpected(r.error());
  if (!std::isfinite(r->lo)) return unexpected(GeneratorError(GeneratorErrorCode::kFloatNotFinite, r->lo_text));
  if (!std::isfinite(r->hi)) return unexpected(GeneratorError(GeneratorErrorCode::kFloatNotFinite, r->hi_text));
  if (r->lo > r->hi) return unexpected(GeneratorError(GeneratorErrorCode::kEmptyRange, r->lo_text, r->hi_text));
  const double width = r->hi - r->lo;
  if (!std::isfinite(width)) {
    return unexpected(GeneratorError(GeneratorErrorCode::kFloatTooWide, r->hi_text, r->lo_text));
  }
  const double u = ev.rng.unit_double();
  // Equal bounds give LO itself (so float(-0.0, -0.0) keeps its sign).
  return json_float(r->lo == r->hi ? r->lo : r->lo + width * u);
}

// bool(...): the top bit of one draw; the text inside is ignored.
Result generate_bool(std::string_view, Evaluation& ev) { return Json(ev.rng.coin()); }

// str(LO, HI): the length from one draw, then one draw per character from
// the 36 symbols 0-9 and a-z.
Result generate_str(std::string_view inner, Evaluation& ev) {
  auto r = parse_range<uint64_t>(inner, parse_uint64);
  if (!r) return unexpected(r.error());
  if (auto error = check_length_bounds(r->lo, r->hi)) return unexpected(*error);
  const uint64_t length = ev.rng.uniform_u64(r->lo, r->hi);
  if (auto error = take_size(ev, length)) return unexpected(*error);
  std::string text(length, '\0');
  for (char& c : text) {
    const uint64_t symbol = ev.rng.uniform_u64(0, 35);
    c = static_cast<char>(symbol < 10 ? '0' + symbol : 87 + symbol);
  }
  return Json(std::move(text));
}

// choice([...]): a copy of one element of a JSON array, index from one draw.
Result generate_choice(std::string_view inner, Evaluation& ev) {
  auto parsed = parse_json(inner);
  if (!parsed) return unexpected(GeneratorError(GeneratorErrorCode::kChoiceArray, parsed.error()));
  if (!parsed->is_array()) {
    return unexpected(GeneratorError(GeneratorErrorCode::kChoiceArray,
                                     std::string("expected an array, found ") + parsed->type_name()));
  }
  if (parsed->empty()) return unexpected(GeneratorError(GeneratorErrorCode::kEmptyChoice));
  return (*parsed)[ev.rng.uniform_u64(0, parsed->size() - 1)];
}

// list(ELEMENT, MIN, MAX): the length from one draw, then the elements in
// order; the first failing element fails the list.
Result generate_list(std::string_view inner, Evaluation& ev) {
  if (ev.depth >= kMaxGeneratorNesting) {
    return unexpected(GeneratorError(GeneratorErrorCode::kNestingLimit, std::to_string(kMaxGeneratorNesting)));
  }
  auto args = parse_list_args(inner);
  if (!args) return unexpected(args.error());
  if (auto error = check_length_bounds(args->min, args->max)) return unexpected(*error);
  const uint64_t length = ev.rng.uniform_u64(args->min, args->max);
  if (auto error = take_size(ev, length)) return unexpected(*error);
  Json items = Json::array();
  ++ev.depth;
  for (uint64_t i = 0; i < length; ++i) {
    auto item = evaluate(args->element, ev);
    if (!item) return unexpected(item.error());
    items.push_back(std::move(*item));
  }
  --ev.depth;
  return items;
}

using Generator = Result (*)(std::string_view inner, Evaluation& ev);

struct NamedGenerator {
  std::string_view name;
  Generator generate;
};

// Tried in this order; the first name that matches decides.
constexpr NamedGenerator kGenerators[] = {
    {"int", generate_int},       {"float", generate_float},   {"bool", generate_bool},
    {"str", generate_str},       {"choice", generate_choice}, {"list", generate_list},
};

Result evaluate(std::string_view expr, Evaluation& ev) {
  const std::string_view trimmed = trim(expr);
  for (const NamedGenerator& g : kGenerators) {
    if (auto inner = call_arguments(trimmed, g.name)) return g.generate(*inner, ev);
  }
  return unexpected(GeneratorError(GeneratorErrorCode::kUnknownGenerator, trimmed));
}

}  // namespace

Expected<Json, GeneratorError> generate_value(std::string_view expr, ChaChaRng& rng) {
  Evaluation ev{rng};
  return evaluate(expr, ev);
}

std::optional<std::string_view> strip_call(std::string_view expr, std::string_view name) {
  return call_arguments(trim(expr), name);
}

Expected<ListArgs, GeneratorError> parse_list_args(std::string_view inner) {
  const std::string_view text = trim(inner);
  // Positions of the last two commas at nesting depth 0.
  size_t second_last = std::string_view::npos, last = std::string_view::npos;
  int64_t depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 0) {
      second_last = last;
      last = i;
    }
  }
  if (second_last == std::string_view::npos) return unexpected(GeneratorError(GeneratorErrorCode::kListArgs));
  auto min = parse_uint64(trim(text.substr(second_last + 1, last - second_last - 1)));
  if (!min) return unexpected(min.error());
  auto max = parse_uint64(trim(text.substr(last + 1)));
  if (!max) return unexpected(max.error());
  return ListArgs{std::string(trim(text.substr(0, second_last))), *min, *max};
}

}  // namespace tf
