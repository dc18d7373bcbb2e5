// Strings and characters. Positions and lengths count characters; a
// negative start counts from the end. Functions that change a string in
// place (trim, replace, pad, …) return `()`, as in Rhai.

#include <algorithm>

#include "base/text.h"
#include "rhai/builtins.h"
#include "rhai/format.h"
#include "rhai/operators.h"
#include "rhai/unicode_case.h"
#include "rhai/utf8.h"

namespace tf::rhai {
namespace {

// Borrows the string held by argument k without copying it. Writing through target() can change or
// free that text, so callers finish reading, or build their result, before they assign.
const std::string& str(const Args& a, size_t k) { return a[k].flat().as_string(); }
std::u32string chars(const Args& a, size_t k) { return utf8_decode(str(a, k)); }
// Write access to the first argument. Each function that calls this is registered with kMut in the
// table below, and a new one needs the same flag.
std::string& target(Args& a) { return a[0].flat_mut().mut_string(); }

// A string or char argument as text.
std::string text(const Args& a, size_t k) {
  // Lets a needle, delimiter or filler be either a char or a string: a char becomes a
  // one-character string, and any other value is read as a string.
  const Value& v = a[k].flat();
  return v.is_char() ? char_to_string(v.as_char()) : v.as_string();
}

// The span is (start, count) in characters, not (start, end). substr throws when start lies beyond
// the end, so callers clip first; a count that runs past the end is cut.
std::string slice(const std::u32string& cs, std::pair<size_t, size_t> span) {
  return utf8_encode(std::u32string_view(cs).substr(span.first, span.second));
}

// Counts characters, while bytes_fn below counts UTF-8 bytes: "é" has length 1 but 2 bytes.
Value len_fn(CallContext&, Args a) { return static_cast<Int>(utf8_length(str(a, 0))); }
Value bytes_fn(CallContext&, Args a) { return static_cast<Int>(str(a, 0).size()); }
Value is_empty_fn(CallContext&, Args a) { return str(a, 0).empty(); }
Value contains_fn(CallContext&, Args a) {
  std::string needle = text(a, 1);
  // The cost is charged from both sizes before the search starts.
  charge_search(str(a, 0).size(), needle.size());
  return str(a, 0).find(needle) != std::string::npos;
}
Value starts_with_fn(CallContext&, Args a) { return str(a, 0).starts_with(text(a, 1)); }
Value ends_with_fn(CallContext&, Args a) { return str(a, 0).ends_with(text(a, 1)); }

// Both texts are decoded first so that the result is a character index; a search on the UTF-8
// bytes would give a byte offset.
Value index_of_fn(CallContext&, Args a) {
  std::u32string hay = chars(a, 0);
  std::u32string needle = utf8_decode(text(a, 1));
  charge_search(hay.size(), needle.size());
  size_t start = 0;
  if (a.size > 2) {
    Int s = a.int_at(2);
    // With 5 characters, a start of -2 becomes 3, and -9 is held at 0.
    if (s < 0) s = std::max<Int>(0, static_cast<Int>(hay.size()) + s);
    // A start equal to the length is still allowed, so an empty needle is found there; only a
    // start beyond it gives -1.
    if (s > static_cast<Int>(hay.size())) return Int{-1};
    start = static_cast<size_t>(s);
  }
  size_t at = hay.find(needle, start);
  return at == std::u32string::npos ? Int{-1} : static_cast<Int>(at);
}

Value sub_string_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  if (a[1].flat().is_range()) return slice(cs, range_span(a[1].flat(), cs.size()));
  // INT64_MAX stands for "no length given", which takes everything from the start to the end of
  // the string.
  Int len = a.size > 2 ? a.int_at(2) : INT64_MAX;
  return slice(cs, clip_span(a.int_at(1), len, cs.size()));
}

// Case changes of a string or a char (see unicode_case.h).
template <std::string (*text_fn)(std::string_view), char32_t (*char_fn)(char32_t)>
Value to_case_fn(CallContext&, Args a) {
  const Value& v = a[0].flat();
  // A char argument yields a char and a string yields a string, so the result keeps the type of
  // the input.
  if (v.is_char()) return Value::from_char(char_fn(v.as_char()));
  return text_fn(v.as_string());
}
template <std::string (*text_fn)(std::string_view), char32_t (*char_fn)(char32_t)>
Value make_case_fn(CallContext& ctx, Args a) {
  // The converted value is complete before the first argument is overwritten, so reading and
  // writing the same slot do not clash.
  a[0].flat_mut() = to_case_fn<text_fn, char_fn>(ctx, a);
  return Value();
}

Value split_ws_fn(CallContext&, Args a) {
  Array out;
  std::u32string cur;
  // Pieces are emitted only when a word ends, so runs of white space give no empty parts: " a  b "
  // yields "a" and "b", and a blank string yields an empty array.
  bool in_word = false;
  for (char32_t c : chars(a, 0)) {
    if (is_white_space(c)) {
      if (in_word) out.push_back(Value(utf8_encode(cur)));
      cur.clear();
      in_word = false;
    } else {
      cur.push_back(c);
      in_word = true;
    }
  }
  if (in_word) out.push_back(Value(utf8_encode(cur)));
  return Value(std::move(out));
}

// Returns at most `limit` parts, the last one holding the unsplit rest: "a,b,c" on "," with limit
// 2 gives "a" and "b,c".
std::vector<std::string> split_all(const std::string& s, const std::string& delim, size_t limit) {
  std::vector<std::string> parts;
  if (delim.empty()) {
    // Rust splits an empty pattern at every character boundary.
    check_array_size(utf8_length(s) + 2, Position{});
    // The empty pattern also matches before the first and after the last character, hence the
    // empty parts at both ends: "ab" without a limit gives "", "a", "b", "". Those two are the + 2
    // in the size check.
    parts.push_back("");
    for (char32_t c : utf8_decode(s)) {
      if (parts.size() + 1 >= limit) break;
      parts.push_back(char_to_string(c));
    }
    // Counts the bytes already handed out, to find where the rest begins. For "abc" with limit 3
    // the parts are "" and "a", so used is 1 and the rest is "bc".
    size_t used = 0;
    for (size_t k = 1; k < parts.size(); ++k) used += parts[k].size();
    // The else branch serves limit 1, where the leading empty part already fills the quota and
    // takes the whole string.
    if (parts.size() < limit) parts.push_back(s.substr(used));
    else parts.back() += s.substr(used);
    return parts;
  }
  charge_search(s.size(), delim.size());
  size_t pos = 0;
  // Stops one part short of the limit, which leaves room for the rest pushed after the loop. The
  // delimiter is not empty here, so pos advances on each pass.
  while (parts.size() + 1 < limit) {
    size_t at = s.find(delim, pos);
    if (at == std::string::npos) break;
    // Checks during the split, so the list cannot grow far past the container limit before
    // to_array sees it.
    if (parts.size() >= kMaxContainerLength) check_array_size(SIZE_MAX, Position{});
    parts.push_back(s.substr(pos, at - pos));
    pos = at + delim.size();
  }
  parts.push_back(s.substr(pos));
  return parts;
}

Value to_array(const std::vector<std::string>& parts) {
  check_array_size(parts.size(), Position{});
  Array out;
  for (const auto& p : parts) out.push_back(Value(p));
  return Value(std::move(out));
}

Value split_fn(CallContext&, Args a) {
  size_t limit = SIZE_MAX;
  // Zero and negative limits become 1, giving the whole string as one part; a plain cast would
  // turn -1 into a huge limit.
  if (a.size > 2) limit = static_cast<size_t>(std::max<Int>(1, a.int_at(2)));
  return to_array(split_all(str(a, 0), text(a, 1), limit));
}

Value split_at_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  Int at = a.int_at(1);
  Int n = static_cast<Int>(cs.size());
  // "hello" at -2 splits at 3 into "hel" and "lo". Positions beyond either end are clamped, so
  // there are two parts in every case, one of them possibly empty.
  if (at < 0) at = std::max<Int>(0, n + at);
  at = std::min(at, n);
  Array out{Value(slice(cs, {0, static_cast<size_t>(at)})),
            Value(slice(cs, {static_cast<size_t>(at), cs.size() - static_cast<size_t>(at)}))};
  return Value(std::move(out));
}

Value split_rev_fn(CallContext&, Args a) {
  const std::string& s = str(a, 0);
  std::string delim = text(a, 1);
  size_t limit = a.size > 2 ? static_cast<size_t>(std::max<Int>(1, a.int_at(2))) : SIZE_MAX;
  std::vector<std::string> parts;
  if (delim.empty()) {
    std::vector<std::string> fwd = split_all(s, delim, SIZE_MAX);
    return to_array(std::vector<std::string>(fwd.rbegin(), fwd.rend()));
  }
  charge_search(s.size(), delim.size());
  size_t end = s.size();
  while (parts.size() + 1 < limit) {
    // The search starts at end - delim.size() so that a match lies wholly before the part already
    // taken; the comparison first keeps that unsigned subtraction from wrapping.
    size_t at = end >= delim.size() ? s.rfind(delim, end - delim.size()) : std::string::npos;
    if (at == std::string::npos) break;
    if (parts.size() >= kMaxContainerLength) check_array_size(SIZE_MAX, Position{});
    parts.push_back(s.substr(at + delim.size(), end - at - delim.size()));
    end = at;
  }
  // The unsplit front comes last: "a,b,c" with limit 2 gives "c" and "a,b".
  parts.push_back(s.substr(0, end));
  return to_array(parts);
}

Value to_chars_fn(CallContext& ctx, Args a) {
  std::u32string cs = chars(a, 0);
  check_array_size(cs.size(), ctx.pos());
  Array out;
  out.reserve(cs.size());
  for (char32_t c : cs) out.push_back(Value::from_char(c));
  return Value(std::move(out));
}

Value chars_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  auto span = a.size > 1 ? clip_span(a.int_at(1), a.size > 2 ? a.int_at(2) : INT64_MAX, cs.size())
                         : std::pair<size_t, size_t>{0, cs.size()};
  auto* it = new IteratorObj();
  it->kind = IterKind::kChars;
  // The iterator gets its own copy of the characters, so later changes to the string do not affect
  // a running loop.
  it->chars = cs.substr(span.first, span.second);
  return Value::adopt(Type::kIterator, it);
}

Value get_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  Int k = a.int_at(1);
  if (k < 0) k += static_cast<Int>(cs.size());
  // An index outside the string yields () instead of an error. With 3 characters, -1 becomes 2,
  // while -4 becomes -1 and is rejected.
  if (k < 0 || k >= static_cast<Int>(cs.size())) return Value();
  return Value::from_char(cs[static_cast<size_t>(k)]);
}

Value trim_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  // Half-open bounds of the text to keep. They meet when all is white space, leaving an empty
  // string; if neither moves, the string is not written.
  size_t b = 0, e = cs.size();
  while (b < e && is_white_space(cs[b])) ++b;
  while (e > b && is_white_space(cs[e - 1])) --e;
  if (b != 0 || e != cs.size()) target(a) = slice(cs, {b, e - b});
  return Value();
}

Value replace_fn(CallContext& ctx, Args a) {
  std::string find = text(a, 1), repl = text(a, 2);
  const std::string& s = str(a, 0);
  // Upper bound on the result, checked before any of it is built. Replacing "" by "xy" in "abc"
  // inserts at 4 places: 3 + 4 * 2 = 11 bytes.
  if (repl.size() > find.size()) check_string_size(s.size() + (s.size() + 1) * (repl.size() - find.size()), ctx.pos());
  if (find.empty()) {
    // Rust inserts the replacement at every character boundary.
    std::string out = repl;
    for (char32_t c : utf8_decode(s)) {
      utf8_append(out, c);
      out += repl;
    }
    target(a) = out;
  } else {
    target(a) = replace_all(s, find, repl);
  }
  return Value();
}

Value remove_fn(CallContext&, Args a) {
  std::string what = text(a, 1);
  // An empty needle leaves the string unchanged.
  if (!what.empty()) target(a) = replace_all(str(a, 0), what, "");
  return Value();
}

Value pad_fn(CallContext& ctx, Args a) {
  Int want = a.int_at(1);
  std::u32string cs = chars(a, 0);
  if (want <= static_cast<Int>(cs.size())) return Value();
  std::u32string fill = utf8_decode(text(a, 2));
  // An empty filler must leave here, since the loop below would never reach the wanted length.
  if (fill.empty()) return Value();
  // A character takes at least one byte, so a character count above the byte limit cannot fit.
  if (want > static_cast<Int>(kMaxStringBytes)) check_string_size(SIZE_MAX, ctx.pos());
  ctx.charge(static_cast<size_t>(want) - cs.size());
  while (static_cast<Int>(cs.size()) < want)
    for (char32_t c : fill) {
      // The filler may be cut in mid-pattern: "ab" padded to 7 with "xyz" becomes "abxyzxy".
      if (static_cast<Int>(cs.size()) >= want) break;
      cs.push_back(c);
    }
  target(a) = utf8_encode(cs);
  return Value();
}

Value truncate_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  // A negative length counts as 0 and empties the string; a length at or above the current one
  // changes nothing.
  Int n = std::max<Int>(0, a.int_at(1));
  if (n < static_cast<Int>(cs.size())) target(a) = slice(cs, {0, static_cast<size_t>(n)});
  return Value();
}

Value crop_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  std::pair<size_t, size_t> span = a[1].flat().is_range() ? range_span(a[1].flat(), cs.size())
                                                          : clip_span(a.int_at(1), a.size > 2 ? a.int_at(2) : INT64_MAX, cs.size());
  target(a) = slice(cs, span);
  return Value();
}

Value clear_fn(CallContext&, Args a) {
  target(a).clear();
  return Value();
}

Value set_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  Int k = a.int_at(1);
  if (k < 0) k += static_cast<Int>(cs.size());
  if (k < 0 || k >= static_cast<Int>(cs.size())) return Value();
  cs[static_cast<size_t>(k)] = a[2].flat().as_char();
  // Encoded anew as a whole, because the new character may need a different number of bytes than
  // the old one.
  target(a) = utf8_encode(cs);
  return Value();
}

Value pop_fn(CallContext&, Args a) {
  std::u32string cs = chars(a, 0);
  // Without a count the result is a char, or () for an empty string; with a count it is a string.
  if (a.size == 1) {
    if (cs.empty()) return Value();
    char32_t c = cs.back();
    cs.pop_back();
    target(a) = utf8_encode(cs);
    return Value::from_char(c);
  }
  // A count above the length takes everything and a negative one takes nothing. Popping 2 from
  // "hello" returns "lo" and leaves "hel".
  Int n = std::clamp<Int>(a.int_at(1), 0, static_cast<Int>(cs.size()));
  std::string tail = slice(cs, {cs.size() - static_cast<size_t>(n), static_cast<size_t>(n)});
  target(a) = slice(cs, {0, cs.size() - static_cast<size_t>(n)});
  return tail;
}

Value append_fn(CallContext& ctx, Args a) {
  const Value& v = a[1].flat();
  // A unit value adds nothing, a string is added as it is, and other values are added as their
  // display text.
  std::string more = v.is_string() ? v.as_string() : v.is_unit() ? std::string() : display_text(v);
  check_string_size(str(a, 0).size() + more.size(), ctx.pos());
  target(a) += more;
  return Value();
}

Value to_blob_fn(CallContext&, Args a) {
  const std::string& s = str(a, 0);
  return Value::from_blob(Blob(s.begin(), s.end()));
}

// One function may appear under several signatures and tells them apart by a.size or the
// argument's type, so a new overload must fit those tests.
const Builtin kString[] = {
    {"len", {P::kString}, len_fn, kGetter},
    {"bytes", {P::kString}, bytes_fn, kGetter},
    {"is_empty", {P::kString}, is_empty_fn, kGetter},
    {"contains", {P::kString, P::kText}, contains_fn},
    {"starts_with", {P::kString, P::kText}, starts_with_fn},
    {"ends_with", {P::kString, P::kText}, ends_with_fn},
    {"index_of", {P::kString, P::kText}, index_of_fn},
    {"index_of", {P::kString, P::kText, P::kInt}, index_of_fn},
    {"sub_string", {P::kString, P::kInt}, sub_string_fn},
    {"sub_string", {P::kString, P::kInt, P::kInt}, sub_string_fn},
    {"sub_string", {P::kString, P::kAnyRange}, sub_string_fn},
    {"to_upper", {P::kText}, to_case_fn<to_upper_text, to_upper_char>},
    {"to_lower", {P::kText}, to_case_fn<to_lower_text, to_lower_char>},
    {"make_upper", {P::kText}, make_case_fn<to_upper_text, to_upper_char>, kMut},
    {"make_lower", {P::kText}, make_case_fn<to_lower_text, to_lower_char>, kMut},
    {"split", {P::kString}, split_ws_fn},
    {"split", {P::kString, P::kText}, split_fn},
    {"split", {P::kString, P::kText, P::kInt}, split_fn},
    {"split", {P::kString, P::kInt}, split_at_fn},
    {"split_rev", {P::kString, P::kText}, split_rev_fn},
    {"split_rev", {P::kString, P::kText, P::kInt}, split_rev_fn},
    {"to_chars", {P::kString}, to_chars_fn},
    {"chars", {P::kString}, chars_fn, kGetter},
    {"chars", {P::kString, P::kInt}, chars_fn},
    {"chars", {P::kString, P::kInt, P::kInt}, chars_fn},
    {"get", {P::kString, P::kInt}, get_fn},
    {"trim", {P::kString}, trim_fn, kMut},
    {"replace", {P::kString, P::kText, P::kText}, replace_fn, kMut},
    {"remove", {P::kString, P::kText}, remove_fn, kMut},
    {"pad", {P::kString, P::kInt, P::kText}, pad_fn, kMut},
    {"truncate", {P::kString, P::kInt}, truncate_fn, kMut},
    {"crop", {P::kString, P::kInt}, crop_fn, kMut},
    {"crop", {P::kString, P::kInt, P::kInt}, crop_fn, kMut},
    {"crop", {P::kString, P::kAnyRange}, crop_fn, kMut},
    {"clear", {P::kString}, clear_fn, kMut},
    {"set", {P::kString, P::kInt, P::kChar}, set_fn, kMut},
    {"pop", {P::kString}, pop_fn, kMut},
    {"pop", {P::kString, P::kInt}, pop_fn, kMut},
    {"append", {P::kString, P::kAny}, append_fn, kMut},
    {"to_blob", {P::kString}, to_blob_fn},
};

}  // namespace

// The span refers to a static table and stays valid for the whole run.
std::span<const Builtin> string_library() { return kString; }

}  // namespace tf::rhai
