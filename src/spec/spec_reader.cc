/*
 * Parses TOML text with toml++ and maps the tree onto a TestSpec through small typed readers. A
 * record reader hands read_fields a list of keys, each bound by `into` to a slot of the local
 * record being filled, and nested records follow the same scheme from read_spec down. A value of
 * the wrong shape throws SchemaError with its source region, which unwinds to parse_spec_text,
 * except inside a table-form `check`, where read_check replaces it. Syntax and schema errors both
 * go through `positioned`, which prints the offending line with carets under it.
 */
#include "spec/spec_reader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <locale>
#include <sstream>
#include <vector>

#include <toml++/toml.h>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

/// A schema violation found while mapping the document; caught once in
/// parse_spec_text and turned into the positioned text.
struct SchemaError {
  // Becomes the last line of the error text; the position is added later from `where`.
  std::string message;
  toml::source_region where;
};

// ------------------------------------------------------------ descriptions

std::string datetime_text(const toml::node& n) {
  // Streams whichever of the three date and time kinds the node holds; a node of another kind
  // would give an empty text.
  std::ostringstream os;
  os.imbue(std::locale::classic());  // digits as written, whatever the host's locale
  if (auto v = n.as_date_time()) os << v->get();
  else if (auto d = n.as_date()) os << d->get();
  else if (auto t = n.as_time()) os << t->get();
  return os.str();
}

// Float as shown in a type message: plain decimal, ".0" added when whole.
std::string float_description(double x) {
  std::string s = decimal_text(x);
  // A whole number that decimal_text gives as `3` becomes `3.0`, so the message can't be taken for
  // one about an integer. Infinity and NaN get no suffix.
  if (std::isfinite(x) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

/// What was found, as the type messages name it.
std::string describe(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "string " + debug_quoted(n.as_string()->get());
    case toml::node_type::integer: return "integer `" + std::to_string(n.as_integer()->get()) + "`";
    case toml::node_type::floating_point: return "floating point `" + float_description(n.as_floating_point()->get()) + "`";
    case toml::node_type::boolean: return std::string("boolean `") + (n.as_boolean()->get() ? "true" : "false") + "`";
    case toml::node_type::array: return "sequence";
    default: return "map";  // tables, and date-times, which read as maps
  }
}

// Being noreturn, it lets the readers below end in this call without a return value. The position
// is that of the ill-typed node itself, not of its table.
[[noreturn]] void invalid_type(const toml::node& n, std::string_view expected) {
  throw SchemaError{"invalid type: " + describe(n) + ", expected " + std::string(expected), n.source()};
}

// ------------------------------------------------------------ scalar reads

std::string read_string(const toml::node& n) {
  if (auto s = n.as_string()) return s->get();
  invalid_type(n, "a string");
}

bool read_bool(const toml::node& n) {
  if (auto b = n.as_boolean()) return b->get();
  invalid_type(n, "a boolean");
}

// A negative number has the right TOML type but the wrong range, so it gets its own message. The
// check must come before the cast, which would turn -1 into 18446744073709551615.
uint64_t read_u64(const toml::node& n) {
  if (auto i = n.as_integer()) {
    int64_t v = i->get();
    if (v < 0) throw SchemaError{"invalid value: integer `" + std::to_string(v) + "`, expected u64", n.source()};
    return static_cast<uint64_t>(v);
  }
  invalid_type(n, "u64");
}

// Integers are accepted too, so `weight = 1` reads as 1.0; beyond 2^53 the conversion may round.
double read_f64(const toml::node& n) {
  if (auto f = n.as_floating_point()) return f->get();
  if (auto i = n.as_integer()) return static_cast<double>(i->get());
  invalid_type(n, "f64");
}

// Copies a TOML value of whatever kind into JSON, going down through arrays and tables. Dates and
// times have no JSON kind and become strings. It throws no SchemaError, so free-form values such
// as `args` and `vars` have no type messages for their contents.
Json to_json(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return Json(n.as_string()->get());
    case toml::node_type::integer: return Json(n.as_integer()->get());
    case toml::node_type::floating_point: return json_float(n.as_floating_point()->get());
    case toml::node_type::boolean: return Json(n.as_boolean()->get());
    case toml::node_type::array: {
      Json arr = Json::array();
      for (const toml::node& item : *n.as_array()) arr.push_back(to_json(item));
      return arr;
    }
    case toml::node_type::table: {
      Json obj = Json::object();
      for (const auto& [key, value] : *n.as_table()) obj[std::string(key.str())] = to_json(value);
      return obj;
    }
    default: return Json(datetime_text(n));
  }
}

// --------------------------------------------------------- compound reads

const toml::array& expect_array(const toml::node& n) {
  // The reference points into the parsed document, which has to outlive its use; parse_spec_text
  // keeps the root alive for the whole mapping.
  if (auto a = n.as_array()) return *a;
  invalid_type(n, "a sequence");
}

const toml::table& expect_table(const toml::node& n, std::string_view expected) {
  if (auto t = n.as_table()) return *t;
  invalid_type(n, expected);
}

std::vector<std::string> read_strings(const toml::node& n) {
  std::vector<std::string> out;
  for (const toml::node& item : expect_array(n)) out.push_back(read_string(item));
  return out;
}

std::vector<Json> read_json_list(const toml::node& n) {
  std::vector<Json> out;
  for (const toml::node& item : expect_array(n)) out.push_back(to_json(item));
  return out;
}

// Keeps the array's order. The first element that doesn't fit throws, and the list built so far is
// dropped with it.
template <class T>
std::vector<T> read_list(const toml::node& n, T (*read_one)(const toml::node&)) {
  std::vector<T> out;
  for (const toml::node& item : expect_array(n)) out.push_back(read_one(item));
  return out;
}

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

/// The members of a table in document order: the order in which a missing
/// or ill-typed key is noticed follows the file, not the key bytes.
std::vector<std::pair<std::string, const toml::node*>> in_document_order(const toml::table& t) {
  // A toml++ table iterates in key order, so the entries are collected and sorted by position. The
  // node pointers refer to the table and hold only while it is unchanged.
  std::vector<std::pair<std::string, const toml::node*>> entries;
  for (const auto& [key, value] : t) entries.emplace_back(std::string(key.str()), &value);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return before(a.second->source().begin, b.second->source().begin);
  });
  return entries;
}

/// One key of a record: how to read it, and whether it must be present.
struct Field {
  std::string_view key;
  bool required;
  // Stores the value through a reference to the record's slot, so a Field must not outlive the
  // record it fills.
  std::function<void(const toml::node&)> read;
};

/// Reads the known keys in document order (unknown keys are ignored), then
/// reports the first missing required key in declaration order.
void read_fields(const toml::table& t, const std::vector<Field>& fields) {
  // Runs parallel to `fields`. Reading comes before the check for missing keys, so an ill-typed
  // key wins: a case with no `name` but `timeout = "x"` is reported for its timeout.
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, node] : in_document_order(t)) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == key) {
        fields[i].read(*node);
        seen[i] = true;
      }
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      // A missing key has no node of its own, so the error points at the table that lacks it.
      throw SchemaError{"missing field `" + std::string(fields[i].key) + "`", t.source()};
    }
  }
}

// For an optional slot whose reader returns the inner type: `compile` with read_string lands here.
// T has to come out the same from both arguments, which rules out the other overload for such a
// pair.
template <class T>
std::function<void(const toml::node&)> into(std::optional<T>& slot, T (*read)(const toml::node&)) {
  return [&slot, read](const toml::node& n) { slot = read(n); };
}

// For a slot and a reader of the same type. `builtin` in a check table comes here although its
// slot is optional, because read_table_builtin returns an optional itself and can so leave the
// slot unset.
template <class T>
std::function<void(const toml::node&)> into(T& slot, T (*read)(const toml::node&)) {
  return [&slot, read](const toml::node& n) { slot = read(n); };
}

/// `compare`: one comparison's name, or an array of names combined.
OutputComparison read_comparison(const toml::node& n) {
  // Takes the comparison built so far and returns it with one more name added. A name that
  // add_output_comparison turns down is reported at its own position, even within an array.
  auto add = [](OutputComparison comparison, const toml::node& name) {
    const toml::value<std::string>* text = name.as_string();
    if (text == nullptr) invalid_type(name, "a comparison name");
    auto added = add_output_comparison(comparison, text->get());
    if (added) return *added;
    throw SchemaError{"invalid value: string " + debug_quoted(text->get()) + ", expected " +
                          output_comparison_names_text("or"),
                      name.source()};
  };
  if (n.is_string()) return add(OutputComparison{}, n);
  if (auto names = n.as_array()) {
    // The names are folded in from left to right; an empty array gives the default comparison.
    OutputComparison comparison;
    for (const toml::node& name : *names) comparison = add(comparison, name);
    return comparison;
  }
  invalid_type(n, "a comparison name or an array of them");
}

TestMeta read_meta(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct TestMeta");
  TestMeta m;
  // Optional keys left out keep the defaults of TestMeta, so `copy_refs` stays true. With both
  // `file` and `language` missing, `file` is reported, being declared first.
  read_fields(t, {
      {"name", true, into(m.name, read_string)},
      {"file", true, into(m.file, read_string)},
      {"language", true, into(m.language, read_string)},
      {"function", false, into(m.function, read_string)},
      {"compile", false, into(m.compile, read_string)},
      {"imports", false, into(m.imports, read_strings)},
      {"copy_refs", false, into(m.copy_refs, read_bool)},
      {"allowed_imports", false, into(m.allowed_imports, read_strings)},
      {"exact_names", false, into(m.exact_names, read_bool)},
      {"compare", false, into(m.compare, read_comparison)},
  });
  return m;
}

SetupStep read_setup_step(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct SetupStep");
  SetupStep s;
  // Only `id` is demanded; a step with neither `function` nor `file` is read without error.
  read_fields(t, {
      {"id", true, into(s.id, read_string)},
      {"function", false, into(s.function, read_string)},
      {"args", false, into(s.args, read_json_list)},
      {"file", false, into(s.file, read_string)},
  });
  return s;
}

LintConfig read_lint(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct LintConfig");
  LintConfig l;
  // Without the optional keys, the limit stays at 10 warnings and the weight at 0.1.
  read_fields(t, {
      {"command", true, into(l.command, read_string)},
      {"max_warnings", false, into(l.max_warnings, read_u64)},
      {"weight", false, into(l.weight, read_f64)},
  });
  return l;
}

/// A checker's name given alone: a name that is no built-in checker checks
/// exactly, as an absent `check` does.
BuiltinChecker read_checker_name(const toml::node& n) {
  return parse_builtin_checker(read_string(n)).value_or(BuiltinChecker::kExact);
}

/// A check table's `builtin`: a name that is no built-in checker is as if
/// the key were absent, so that the table's other keys choose the checker.
std::optional<BuiltinChecker> read_table_builtin(const toml::node& n) { return parse_builtin_checker(read_string(n)); }

CheckSpec read_check_spec(const toml::table& t) {
  CheckSpec c;
  // No key is required, so an empty table reads as a CheckSpec with nothing set.
  read_fields(t, {
      {"builtin", false, into(c.builtin, read_table_builtin)},
      {"rhai", false, into(c.rhai, read_string)},
      {"python", false, into(c.python, read_string)},
      {"exec", false, into(c.exec, read_string)},
      {"wasm", false, into(c.wasm, read_string)},
      {"tolerance", false, into(c.tolerance, read_f64)},
      {"function", false, into(c.function, read_string)},
  });
  return c;
}

/// `check` is either the name of a built-in checker or a CheckSpec table;
/// anything that fits neither shape (including a table with an ill-typed
/// key) is one error about the whole value.
CheckMethod read_check(const toml::node& n) {
  if (n.is_string()) return CheckMethod{read_checker_name(n)};
  if (auto t = n.as_table()) {
    // Replaces the precise error of an inner key: `check = { tolerance = "x" }` is reported with
    // the message below, positioned at the whole table instead of at `"x"`.
    try {
      return CheckMethod{read_check_spec(*t)};
    } catch (const SchemaError&) {
      // fall through to the shape error below
    }
  }
  throw SchemaError{"data did not match any variant of untagged enum CheckMethod", n.source()};
}

std::map<std::string, std::string> read_string_map(const toml::node& n) {
  const toml::table& t = expect_table(n, "a map");
  std::map<std::string, std::string> out;
  // Document order decides which of several ill-typed values is reported; the resulting map is
  // ordered by key either way.
  for (const auto& [key, node] : in_document_order(t)) out[key] = read_string(*node);
  return out;
}

std::map<std::string, Json> read_json_map(const toml::node& n) {
  const toml::table& t = expect_table(n, "a map");
  std::map<std::string, Json> out;
  // Plain iteration is enough here, since to_json raises no schema error whose order could show.
  for (const auto& [key, node] : t) out[std::string(key.str())] = to_json(node);
  return out;
}

Oracle read_oracle(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct Oracle");
  Oracle o;
  read_fields(t, {
      {"reference", false, into(o.reference, read_string)},
      {"rhai", false, into(o.rhai, read_string)},
      {"check", false, into(o.check, read_checker_name)},
      {"python", false, into(o.python, read_string)},
  });
  return o;
}

Parametrize read_parametrize(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct Parametrize");
  Parametrize p;
  // `count` may be 0, as read_u64 refuses only negative integers. Without an `oracle` table the
  // record keeps an Oracle with nothing set.
  read_fields(t, {
      {"count", true, into(p.count, read_u64)},
      {"seed", false, into(p.seed, read_u64)},
      {"args", false, into(p.args, read_string_map)},
      {"oracle", false, into(p.oracle, read_oracle)},
  });
  return p;
}

// Gives `expect` no type of its own: a number, array or table is kept as JSON, and a date becomes
// its text.
Json read_any(const toml::node& n) { return to_json(n); }

TestCase read_case(const toml::node& n) {
  const toml::table& t = expect_table(n, "struct TestCase");
  TestCase c;
  // Only `name` is demanded, and how the other keys combine is not checked: `expect` and
  // `expect_error` may both be set.
  read_fields(t, {
      {"name", true, into(c.name, read_string)},
      {"id", false, into(c.id, read_string)},
      {"args", false, into(c.args, read_json_list)},
      {"expect", false, into(c.expect, read_any)},
      {"expect_error", false, into(c.expect_error, read_string)},
      {"stdin", false, into(c.stdin_text, read_string)},
      {"expected_stdout", false, into(c.expected_stdout, read_string)},
      {"check", false, into(c.check, read_check)},
      {"timeout", false, into(c.timeout, read_u64)},
      {"parametrize", false, into(c.parametrize, read_parametrize)},
      {"function", false, into(c.function, read_string)},
      {"compare", false, into(c.compare, read_comparison)},
  });
  return c;
}

// This and the next wrapper give read_list the one-argument form that `into` takes as a function
// pointer.
std::vector<SetupStep> read_setup(const toml::node& n) { return read_list(n, read_setup_step); }
std::vector<TestCase> read_cases(const toml::node& n) { return read_list(n, read_case); }

TestSpec read_spec(const toml::table& root) {
  TestSpec s;
  // `cases` has to be present but may be an empty array.
  read_fields(root, {
      {"meta", true, into(s.meta, read_meta)},
      {"vars", false, into(s.vars, read_json_map)},
      {"setup", false, into(s.setup, read_setup)},
      {"cases", true, into(s.cases, read_cases)},
      {"lint", false, into(s.lint, read_lint)},
  });
  return s;
}

// ------------------------------------------------------------- error text

std::string line_of(std::string_view text, size_t line) {
  // Skips line - 1 line feeds to reach the start of the 1-based line; a number past the last line
  // gives an empty text.
  size_t start = 0;
  for (size_t i = 1; i < line; ++i) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return "";
    start = nl + 1;
  }
  size_t end = text.find('\n', start);
  std::string_view content = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
  // Drops the carriage return of a CRLF line, which would otherwise be printed within the error
  // text.
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  return std::string(content);
}

std::string positioned(std::string_view text, const toml::source_region& where, const std::string& message) {
  size_t line = std::max<size_t>(where.begin.line, 1);
  size_t column = std::max<size_t>(where.begin.column, 1) - 1;  // 0-based
  std::string content = line_of(text, line);
  // Counted in code points, not bytes, so that an accented letter takes one place in the caret
  // line.
  size_t width = code_point_count(content);
  size_t span = 1;
  if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    // The end column lies one past the last character, so the difference is the length.
    span = where.end.column - where.begin.column;
  } else if (where.end.line > where.begin.line) {
    span = width;  // the rest of the line
  }
  // Keeps the carets within the line; the comparison also stops the unsigned subtraction from
  // wrapping. A column at or past the end gives 0, which is raised to one caret below.
  span = std::min(span, width > column ? width - column : 0);
  // One blank more than the digits of the line number, which puts the bare bars under the bar of
  // the text line.
  std::string gutter(std::to_string(line).size() + 1, ' ');
  std::string out = "TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column + 1) + "\n";
  out += gutter + "|\n";
  out += std::to_string(line) + " | " + content + "\n";
  // The extra blank matches the one after the bar in the text line, so carets and text share
  // columns.
  out += gutter + "|" + std::string(column + 1, ' ') + std::string(std::max<size_t>(span, 1), '^') + "\n";
  out += message + "\n";
  return out;
}

}  // namespace

Expected<TestSpec> parse_spec_text(std::string_view text) {
  // Declared outside the try block because the schema pass below still reads from it. The readers
  // copy what they take, so the TestSpec doesn't depend on it after the return.
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return unexpected(positioned(text, e.source(), std::string(e.description())));
  }
  try {
    return read_spec(root);
  } catch (const SchemaError& e) {
    return unexpected(positioned(text, e.where, e.message));
  }
}

}  // namespace tf
