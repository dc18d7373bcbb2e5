/*
 * Compares a returned value with an expected one in six ways and words each mismatch for the
 * report. The checkers first bring values to a comparable form (normalized text, sorted element
 * texts, doubles or plain text), then answer through pass or fail. The form compared and the form
 * shown can differ: set_eq compares sorted JSON texts but prints the elements in arrival order
 * with their kinds spelled out. resolve_builtin maps an enumerator to a new checker; the approx
 * one alone carries state, its tolerance.
 */
#include "checker/builtin_checkers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

CheckOutput pass() { return CheckOutput{true, ""}; }
CheckOutput fail(std::string message) { return CheckOutput{false, std::move(message)}; }

// The plain text of a value: a string's characters without quotes, the
// JSON text of anything else.
std::string plain_text(const Json& value) {
  // Only a top-level string loses its quotes, so "5" and 5 give the same text, while a string
  // inside an array keeps them because the whole array goes through to_json_text.
  return value.is_string() ? value.get<std::string>() : to_json_text(value);
}

// A number as a double (integers to the nearest double); none otherwise.
std::optional<double> number_value(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  // Integers above 2^53 can collapse here: 9007199254740993 becomes 9007199254740992.0, so approx
  // sees a difference of 0 between the two and sorted accepts them in either order.
  return value.get<double>();
}

// --- Diagnostic form, for the set_eq message -------------------------------
// Null, Bool(true), Number(2.5), String("a\n"), Array [..], Object {..};
// strings and keys quoted by debug_quoted.

void append_diagnostic(std::string& out, const Json& value);

// Recurses with append_diagnostic for nested values. The word "Array " is written by that caller,
// not here, so the outermost list in a message starts with a bare bracket: [1,[2]] reads
// [Number(1), Array [Number(2)]].
void append_diagnostic_list(std::string& out, const Json& array) {
  out += '[';
  bool first = true;
  for (const Json& item : array) {
    if (!first) out += ", ";
    first = false;
    append_diagnostic(out, item);
  }
  out += ']';
}

// Unlike the list form, this writes its own kind name, so {"a":null} reads Object {"a": Null}.
void append_diagnostic_object(std::string& out, const Json& object) {
  out += "Object {";
  bool first = true;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    out += debug_quoted(it.key());
    out += ": ";
    append_diagnostic(out, it.value());
  }
  out += '}';
}

void append_diagnostic(std::string& out, const Json& value) {
  if (value.is_null()) {
    out += "Null";
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
  } else if (value.is_number()) {
    out += "Number(" + to_json_text(value) + ")";
  } else if (value.is_string()) {
    out += "String(" + debug_quoted(value.get_ref<const std::string&>()) + ")";
  } else if (value.is_array()) {
    out += "Array ";
    append_diagnostic_list(out, value);
  } else {
    append_diagnostic_object(out, value);
  }
}

// The elements of an array in diagnostic form, as they arrived.
std::string diagnostic_list(const Json& array) {
  std::string out;
  append_diagnostic_list(out, array);
  return out;
}

// The JSON texts of an array's elements in ascending byte order.
std::vector<std::string> sorted_texts(const Json& array) {
  std::vector<std::string> texts;
  for (const Json& item : array) texts.push_back(to_json_text(item));
  // Sorting both sides turns multiset equality into plain vector equality. Duplicates stay, so
  // [1,1,2] and [1,2,2] differ.
  std::sort(texts.begin(), texts.end());
  return texts;
}

// --- Text normalization ------------------------------------------------------

// A string's text; the empty text for every other value.
std::string_view string_or_empty(const Json& value) {
  // The view points into the string held by `value`, which must outlive it.
  return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

// Whether b may follow a in a sorted array.
bool in_order(const Json& a, const Json& b) {
  std::optional<double> x = number_value(a), y = number_value(b);
  // Two numbers compare by value, so 9 before 10 is in order although "9" sorts after "10" as
  // text. A mixed pair such as 10 and "9" falls through to the text comparison, where "10" comes
  // first.
  if (x && y) return *y >= *x;  // false when either is NaN
  return plain_text(a) <= plain_text(b);  // char_traits<char> compares bytes unsigned
}

}  // namespace

CheckOutput ExactChecker::check(const CheckInput& input) const {
  if (json_equal(input.result, input.expected)) return pass();
  return fail("expected " + to_json_text(input.expected) + ", got " + to_json_text(input.result));
}

std::string TextChecker::normalize(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  for (std::string_view& line : lines) line = trim_end(line);
  auto first = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
  // base() of the reverse iterator is one past the last non-empty line. For the lines "", " a",
  // "", "b", "" the range runs from index 1 up to 4 and gives " a", an empty line and "b".
  auto last = std::find_if(lines.rbegin(), lines.rend(), [](std::string_view l) { return !l.empty(); }).base();
  std::string out;
  // When every line is blank, `first` is the end and `last` the beginning, so the test must be
  // `<`; with `!=` the loop would run past the end.
  for (auto it = first; it < last; ++it) {
    if (it != first) out += '\n';
    out += *it;
  }
  return out;
}

CheckOutput TextChecker::check(const CheckInput& input) const {
  std::string expected = normalize(string_or_empty(input.expected));
  std::string result = normalize(string_or_empty(input.result));
  if (expected == result) return pass();
  return fail("text mismatch (after normalization)\nexpected:\n" + expected + "\ngot:\n" + result);
}

CheckOutput SetEqChecker::check(const CheckInput& input) const {
  // Checked before sorted_texts, which would otherwise loop over values that are not arrays.
  if (!input.result.is_array() || !input.expected.is_array()) {
    return fail("set_eq checker requires arrays");
  }
  if (sorted_texts(input.result) == sorted_texts(input.expected)) return pass();
  return fail("sets differ: got " + diagnostic_list(input.result) + ", expected " +
              diagnostic_list(input.expected));
}

CheckOutput ApproxChecker::check(const CheckInput& input) const {
  std::optional<double> result = number_value(input.result);
  std::optional<double> expected = number_value(input.expected);
  if (!result || !expected) {
    return fail("approx checker requires numeric values, got " + to_json_text(input.result) + " and " +
                to_json_text(input.expected));
  }
  double diff = std::fabs(*result - *expected);
  // The bound is inclusive, and a tolerance below zero fails every pair because the difference is
  // never negative. With the default, 1.0 and 1.0000005 pass.
  if (tolerance_ >= diff) return pass();  // a NaN difference fails
  return fail("expected " + decimal_text(*expected) + " \u00B1 " + decimal_text(tolerance_) + ", got " +
              decimal_text(*result) + " (diff: " + decimal_text(diff) + ")");
}

CheckOutput SortedChecker::check(const CheckInput& input) const {
  const Json& result = input.result;
  if (!result.is_array()) return fail("expected array, got " + to_json_text(result));
  // Starting at 1 keeps `i - 1` in range and lets empty and one-element arrays pass. Only
  // neighbours are compared, so [1,3,2] fails at the pair 3, 2; the expected value is not read.
  for (size_t i = 1; i < result.size(); ++i) {
    if (!in_order(result[i - 1], result[i])) return fail("array is not sorted");
  }
  return pass();
}

CheckOutput ContainsChecker::check(const CheckInput& input) const {
  std::string needle = plain_text(input.expected);
  // This is a plain substring search on text, not on elements: expected 2 is found in the result
  // [12]. An empty needle is found in every text and passes.
  if (plain_text(input.result).find(needle) != std::string::npos) return pass();
  return fail("output does not contain '" + needle + "'");
}

CheckerPtr resolve_builtin(BuiltinChecker checker, std::optional<double> tolerance) {
  switch (checker) {
    case BuiltinChecker::kExact: return std::make_unique<ExactChecker>();
    case BuiltinChecker::kText: return std::make_unique<TextChecker>();
    case BuiltinChecker::kSetEq: return std::make_unique<SetEqChecker>();
    case BuiltinChecker::kApprox:
      // Only a missing tolerance gets the default; an explicit 0 is kept and demands equal
      // doubles.
      return std::make_unique<ApproxChecker>(tolerance.value_or(ApproxChecker::kDefaultTolerance));
    case BuiltinChecker::kSorted: return std::make_unique<SortedChecker>();
    case BuiltinChecker::kContains: return std::make_unique<ContainsChecker>();
  }
  return std::make_unique<ExactChecker>();  // unreachable: every enumerator is handled above
}

}  // namespace tf
