// The in-memory model of a test specification: one TOML document written by
// a teacher, describing the target file and function, the cases, setup
// steps, variables, parametrized generation and a lint command. Plain value
// types, deep-copyable, read-only after loading.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json_value.h"
#include "spec/builtin_checker.h"
#include "spec/output_comparison.h"

namespace tf {

struct TestMeta {
  std::string name;
  std::string file;
  std::string language;
  std::optional<std::string> function;
  std::optional<std::string> compile;
  std::vector<std::string> imports;
  bool copy_refs = true;
  std::vector<std::string> allowed_imports;
  /// The student's file and functions are looked up by their exact names
  /// only; otherwise a similar name is used when the exact one is missing.
  bool exact_names = false;
  /// How the program cases compare printed output, unless a case says.
  OutputComparison compare;
};

struct SetupStep {
  std::string id;
  std::optional<std::string> function;
  std::vector<Json> args;
  std::optional<std::string> file;
};

struct LintConfig {
  std::string command;
  uint64_t max_warnings = 10;
  double weight = 0.1;
};

/// The table form of a case's `check`.
struct CheckSpec {
  /// Unset also when the table's `builtin` names no built-in checker: the
  /// other keys then choose the checker.
  std::optional<BuiltinChecker> builtin;
  std::optional<std::string> rhai;
  std::optional<std::string> python;
  std::optional<std::string> exec;
  std::optional<std::string> wasm;
  std::optional<double> tolerance;
  std::optional<std::string> function;
};

/// A case's `check`: a built-in checker by name, or a CheckSpec table. A
/// name that is no built-in checker reads as kExact.
struct CheckMethod {
  std::variant<BuiltinChecker, CheckSpec> form;

  bool is_name() const { return form.index() == 0; }
  BuiltinChecker builtin() const { return std::get<0>(form); }
  const CheckSpec& spec() const { return std::get<1>(form); }
};

struct Oracle {
  std::optional<std::string> reference;
  std::optional<std::string> rhai;
  /// The checker of the generated cases, by name; a name that is no
  /// built-in checker reads as kExact.
  std::optional<BuiltinChecker> check;
  std::optional<std::string> python;
};

struct Parametrize {
  uint64_t count = 0;
  std::optional<uint64_t> seed;
  std::map<std::string, std::string> args;  // parameter name -> generator expression
  Oracle oracle;
};

struct TestCase {
  std::string name;
  std::optional<std::string> id;
  std::vector<Json> args;
  std::optional<Json> expect;
  std::optional<std::string> expect_error;
  std::optional<std::string> stdin_text;  // the `stdin` key
  std::optional<std::string> expected_stdout;
  std::optional<CheckMethod> check;
  std::optional<uint64_t> timeout;  // seconds
  std::optional<Parametrize> parametrize;
  std::optional<std::string> function;
  /// How a program case compares printed output; unset: as `meta.compare`.
  std::optional<OutputComparison> compare;
};

struct TestSpec {
  TestMeta meta;
  std::map<std::string, Json> vars;
  std::vector<SetupStep> setup;
  std::vector<TestCase> cases;
  std::optional<LintConfig> lint;
};

}  // namespace tf
