/*
 * Checks specifications before a run and gathers findings in the order they are met.
 * audit_grading_inputs tries the interpreter, audit_tests_dir lists the files, and audit_one_file
 * takes each through load_spec, FileAudit, the grading keys and ReferenceAudit. FileAudit walks
 * the raw TOML instead of the loaded specification, so it can still report when loading failed on
 * something other than syntax. Both classes append to the one vector that audit_one_file returns.
 * The files of a folder share one ReferenceNames, so a reference named by several of them is
 * parsed once.
 */
#include "audit/spec_audit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "audit/interpreter_check.h"
#include "audit/known_names.h"
#include "audit/nearest_name.h"
#include "audit/reference_names.h"
#include "base/file_text.h"
#include "base/text.h"
#include "generate/chacha_rng.h"
#include "generate/value_generator.h"
#include "report/score_sheet.h"
#include "rhai/engine.h"
#include "spec/builtin_checker.h"
#include "spec/grading_keys.h"
#include "spec/output_comparison.h"
#include "spec/spec_loader.h"
#include "spec/spec_path.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// The only language the run grades.
constexpr std::string_view kGradedLanguage = "python";

// Names listed in a message about what a folder holds instead.
constexpr size_t kNamesShown = 3;

// Gives an empty string when there is no suggestion, so callers can append it unconditionally;
// comparison also uses the emptiness to choose how its message goes on.
std::string did_you_mean(const std::optional<std::string>& suggestion) {
  return suggestion ? "; did you mean `" + *suggestion + "`?" : "";
}

/// Walks one file's TOML document and collects findings.
class FileAudit {
 public:
  // `file` and `findings` are kept as references and must outlive the object; the label is the
  // bare file name.
  FileAudit(const fs::path& file, std::vector<AuditFinding>& findings)
      : file_(file), label_(path_text(file.filename())), findings_(findings) {}

  // as_table and as_array return null for a section that is absent or has another type, and such a
  // section is passed over here.
  void run(const toml::table& root) {
    unknown_keys(root, SpecTable::kTop, "at the top level");
    const toml::table* meta = root["meta"].as_table();
    if (meta) audit_meta(*meta);
    if (const toml::array* setup = root["setup"].as_array()) {
      for (size_t i = 0; i < setup->size(); ++i) {
        if (const toml::table* step = (*setup)[i].as_table()) audit_setup_step(*step, "setup step " + std::to_string(i + 1));
      }
    }
    const toml::array* cases = root["cases"].as_array();
    // Only a list that is written but empty gets this warning; a file with no `cases` key does not
    // reach it.
    if (cases && cases->empty()) {
      findings_.push_back(audit_warning(label_ + " has no cases: it adds nothing to any grade", label_));
    }
    if (cases) {
      const toml::array* imports = meta ? (*meta)["imports"].as_array() : nullptr;
      const bool has_imports = imports && !imports->empty();
      // Cases run the file as a program only if [meta] exists, names no function and has no
      // imports; `imports = []` counts as none. One case with its own `function` turns this off
      // for the whole file.
      bool program = meta && !meta->get("function") && !has_imports;
      for (const toml::node& c : *cases) {
        if (const toml::table* table = c.as_table(); table && table->get("function")) program = false;
      }
      // Has to wait until the loop above has settled `program`, since `compare` is an error where
      // functions are called.
      if (meta) comparison(meta->get("compare"), "in [meta]", program, "the cases call a function");
      for (size_t i = 0; i < cases->size(); ++i) {
        if (const toml::table* c = (*cases)[i].as_table()) audit_case(*c, i + 1, program, has_imports);
      }
    }
    if (const toml::table* lint = root["lint"].as_table()) audit_lint(*lint);
  }

 private:
  // Puts the message together as what, place, label, tail: "unknown key `expct`" and "in case 2"
  // become "unknown key `expct` in case 2 of 01_add.toml". The tail brings its own leading space
  // or punctuation. case_name_ is set only while audit_case runs.
  void add(Severity severity, const std::string& what, const std::string& place, const std::string& tail = "") {
    findings_.push_back(AuditFinding{severity, label_, case_name_, what + " " + place + " of " + label_ + tail});
  }
  void error(const std::string& what, const std::string& place, const std::string& tail = "") {
    add(Severity::kError, what, place, tail);
  }
  void warning(const std::string& what, const std::string& place, const std::string& tail = "") {
    add(Severity::kWarning, what, place, tail);
  }

  void unknown_keys(const toml::table& table, SpecTable kind, const std::string& place) {
    const auto known = known_keys(kind);
    // toml++ keeps keys sorted; report them in the order of the file.
    std::vector<const toml::key*> unknown;
    // The collected pointers refer to keys inside `table`, which must stay unchanged until the
    // messages are built.
    for (const auto& [key, value] : table) {
      if (std::find(known.begin(), known.end(), key.str()) == known.end()) unknown.push_back(&key);
    }
    // The column breaks ties, so that keys of an inline table written on one line are reported
    // from left to right.
    std::stable_sort(unknown.begin(), unknown.end(), [](const toml::key* a, const toml::key* b) {
      const toml::source_position pa = a->source().begin;
      const toml::source_position pb = b->source().begin;
      return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    for (const toml::key* key : unknown) {
      const std::string_view name = key->str();
      error("unknown key `" + std::string(name) + "`", place, did_you_mean(nearest_name(name, known)));
    }
  }

  /// A key the format keeps but nothing reads.
  void reserved_key(const toml::table& table, std::string_view key, const std::string& place,
                    const std::string& why = "it is reserved") {
    // Presence alone counts: the warning comes whatever value or type the key has.
    if (table.get(key)) warning("`" + std::string(key) + "`", place, " does nothing: " + why);
  }

  void checker_name(const std::string& name, const std::string& place) {
    if (parse_builtin_checker(name)) return;
    error("unknown checker `" + name + "`", place, did_you_mean(nearest_name(name, builtin_checker_names())));
  }

  /// `compare` (when given): names no comparison has, and a comparison
  /// where nothing compares printed output.
  void comparison(const toml::node* compare, const std::string& place, bool program, const std::string& why) {
    if (compare == nullptr) return;
    // A single name and a list go through the same loop: either the node itself or the elements of
    // the array.
    std::vector<const toml::node*> names{compare};
    if (const toml::array* list = compare->as_array()) {
      names.clear();
      for (const toml::node& name : *list) names.push_back(&name);
    }
    const auto known = output_comparison_names();
    bool misspelt = false;
    for (const toml::node* name : names) {
      const toml::value<std::string>* text = name->as_string();
      // add_output_comparison serves as the test of a name here; it is applied to an empty
      // starting value and only its success matters.
      if (text == nullptr || add_output_comparison({}, text->get())) continue;  // the loader reports a type
      const std::string allowed = output_comparison_names_text("and");
      const std::string suggestion = did_you_mean(nearest_name(text->get(), known));
      // A suggestion ends in a question mark, so the list of comparisons follows as a new
      // sentence; without one it is joined by a semicolon.
      error("unknown comparison `" + text->get() + "`", place,
            suggestion.empty() ? "; the comparisons are " + allowed : suggestion + " The comparisons are " + allowed);
      misspelt = true;
    }
    // Held back after a misspelt name, so that one `compare` is not reported both as unknown and
    // as useless.
    if (!program && !misspelt) {
      error("`compare`", place,
            " does nothing: " + why + " and `check` judges what it returns; `compare` is for cases that run the "
            "file as a program");
    }
  }

  /// A teacher's file named by a specification: an error when it is not
  /// found, a warning naming the file used when only the working folder
  /// has it. Teacher modules are looked up beside the specification only.
  void existing_file(const toml::node* node, const std::string& what, const std::string& place,
                     bool beside_only = false) {
    // Callers pass the result of a lookup directly, so an absent key arrives as null and is no
    // finding.
    if (node == nullptr || !node->is_string()) return;
    const std::string written = node->as_string()->get();
    ResolvedSpecPath resolved = resolve_spec_path(written, file_);
    std::error_code ec;
    // A hit in the working folder does not count for these files. The path is rebuilt beside the
    // specification so that the message names the place where the file is expected.
    if (beside_only && resolved.base == PathBase::kWorkingFolder) {
      resolved = {path_text(file_.parent_path() / written), PathBase::kNotFound};
    }
    switch (resolved.base) {
      case PathBase::kAsWritten:
      case PathBase::kSpecFolder:
        // is_regular_file is false for a folder as well, so a directory with the written name is
        // reported as missing too. The path looked for is added only when it differs from what the
        // teacher wrote.
        if (!fs::is_regular_file(resolved.path, ec)) {
          error("missing " + what + " `" + written + "`", place,
                written == resolved.path ? "" : " (looked for " + resolved.path + ")");
        }
        return;
      case PathBase::kNotFound:
        error("missing " + what + " `" + written + "`", place,
              beside_only ? " (looked for " + resolved.path + ", beside the specification)"
                          : " (looked for " + resolved.path + " beside the specification, then in the current folder)");
        return;
      case PathBase::kWorkingFolder:
        // The absolute path shows exactly which file is picked up, as it changes with the folder
        // the tool is started from.
        warning(what + " `" + written + "`", place,
                " is not beside the specification; using " + path_text(fs::absolute(written, ec)) +
                    " from the current folder (write the path relative to the specification to grade the same "
                    "from any folder)");
        return;
    }
  }

  void rhai_expression(const toml::node* node, const std::string& place) {
    // An absent key or a value that is not a string is no finding here; the rest goes to a fresh
    // engine with default options for a syntax check.
    if (node == nullptr || !node->is_string()) return;
    auto parsed = rhai::Engine().check_syntax(node->as_string()->get());
    if (!parsed) error("Rhai expression", place, " does not parse: " + parsed.error().to_string());
  }

  void audit_meta(const toml::table& meta) {
    unknown_keys(meta, SpecTable::kMeta, "in [meta]");
    // A missing `language` is accepted. The comparison is exact, so `Python` with a capital is
    // reported like any other language.
    if (const toml::value<std::string>* language = meta["language"].as_string();
        language && language->get() != kGradedLanguage) {
      error("unknown language `" + language->get() + "`", "in [meta]",
            ": tallyforge grades Python only; write `language = \"python\"`");
    }
    reserved_key(meta, "compile", "in [meta]");
    if (const toml::array* imports = meta["imports"].as_array()) {
      // Each entry is judged separately, so two missing modules give two errors.
      for (const toml::node& entry : *imports) existing_file(&entry, "teacher module", "in [meta]", /*beside_only=*/true);
    }
  }

  void audit_setup_step(const toml::table& step, const std::string& name) {
    const std::string place = "in " + name;
    unknown_keys(step, SpecTable::kSetupStep, place);
    // step.get gives null when the step has no `file`, which existing_file ignores.
    existing_file(step.get("file"), "setup script", place);
  }

  /// Whether the judgement of a case without `expect` compares the value
  /// with nothing, i.e. with None.
  static bool compares_with_expect(const toml::node* check) {
    // Without `check`, the value is compared with `expect` directly.
    if (check == nullptr) return true;
    // `sorted` is the one built-in name treated as needing no expected value; any other name
    // counts as comparing.
    if (const toml::value<std::string>* name = check->as_string()) return name->get() != "sorted";
    const toml::table* table = check->as_table();
    // A `check` that is neither a string nor a table answers false, which spares the case a
    // warning about `expect` on top.
    if (table == nullptr) return false;
    // These checkers judge by rules of their own, so a case that uses one may well do without
    // `expect`.
    if (table->get("rhai") || table->get("python") || table->get("function")) return false;
    const toml::value<std::string>* builtin = (*table)["builtin"].as_string();
    // A table without `builtin`, such as `{ tolerance = 0.1 }`, still compares with `expect`, so
    // the answer is true.
    return builtin == nullptr || builtin->get() != "sorted";
  }

  void audit_case(const toml::table& c, size_t number_value, bool program, bool has_imports) {
    const std::string number = std::to_string(number_value);
    const std::string place = "in case " + number;
    const toml::value<std::string>* name = c["name"].as_string();
    // Set before the first check so that add can attach the name to each finding of this case; a
    // case without a name leaves it empty and is known by its number only.
    case_name_ = name ? std::optional<std::string>(name->get()) : std::nullopt;
    // Taken before any check of this case and compared near the end, to tell whether the case
    // itself produced an error.
    const size_t errors_before = count_severity(findings_, Severity::kError);
    unknown_keys(c, SpecTable::kTestCase, place);
    if (const toml::value<int64_t>* timeout = c["timeout"].as_integer(); timeout && timeout->get() == 0) {
      error("zero timeout", place, ": the case could never finish");
    }
    const toml::node* check = c.get("check");
    if (check) {
      // `check` may be a name or a table; the cast to the other type gives null, so at most one of
      // the two branches runs.
      if (const toml::value<std::string>* checker = check->as_string()) checker_name(checker->get(), place);
      if (const toml::table* table = check->as_table()) {
        const std::string check_place = "in the check table of case " + number;
        unknown_keys(*table, SpecTable::kCheck, check_place);
        if (const toml::value<std::string>* builtin = (*table)["builtin"].as_string()) checker_name(builtin->get(), check_place);
        rhai_expression(table->get("rhai"), check_place);
        existing_file(table->get("python"), "checker script", check_place);
        reserved_key(*table, "exec", check_place);
        reserved_key(*table, "wasm", check_place);
      }
    }
    if (const toml::table* parametrize = c["parametrize"].as_table()) audit_parametrize(*parametrize, number);
    comparison(c.get("compare"), place, program, "the case calls a function");
    if (program) {
      // Each key present gets its own error: a case with `args` and `expect` in a program file
      // gives two. These errors also raise the count, which silences the warning about
      // `expected_stdout` below.
      for (std::string_view key : {"check", "expect", "expect_error", "args"}) {
        if (!c.get(key)) continue;
        error("`" + std::string(key) + "`", place,
              " does nothing: without `function` in [meta] the case runs the file as a program and compares "
              "what it prints with `expected_stdout`; remove `" +
                  std::string(key) + "` or name the function" +
                  (key == "check" ? "; to compare the output ignoring white space or letter case, use `compare`"
                                  : ""));
      }
    }
    // A missing expected outcome is worth a warning only when nothing more
    // pressing was found in the case (a misspelt `expect` is an error).
    if (count_severity(findings_, Severity::kError) == errors_before && !c.get("parametrize")) {
      // The two kinds of case need different keys. A function case is warned about only if it has
      // neither `expect` nor `expect_error` and its check needs a value: with only `args` it is,
      // with `check = "sorted"` added it is not. Files with imports are exempt from the second
      // warning.
      if (program && !c.get("expected_stdout")) {
        warning("no `expected_stdout`", place, ": the case passes only when the program prints nothing");
      } else if (!program && !has_imports && !c.get("expect") && !c.get("expect_error") &&
                 compares_with_expect(check)) {
        warning("no `expect`", place,
                ": the case passes only when the function returns None; add `expect`, `expect_error` or a `check` "
                "that needs no expected value");
      }
    }
    // Cleared so that findings made after the cases, such as those on [lint], are not tied to the
    // last case.
    case_name_.reset();
  }

  void audit_parametrize(const toml::table& parametrize, const std::string& number) {
    const std::string place = "in the parametrize table of case " + number;
    unknown_keys(parametrize, SpecTable::kParametrize, place);
    if (const toml::table* args = parametrize["args"].as_table()) {
      for (const auto& [name, expr] : *args) {
        const toml::value<std::string>* text = expr.as_string();
        if (text == nullptr) continue;  // the loader reports the type
        // The expression is tested by generating one value from it, which is then dropped. Each
        // expression starts from a new generator with seed 0, so neither the order of the
        // arguments nor earlier audits change the outcome.
        ChaChaRng rng(0);
        auto value = generate_value(text->get(), rng);
        if (!value) {
          error("generator expression `" + text->get() + "` for `" + std::string(name.str()) + "`", place,
                " does not parse: " + value.error().message());
        }
      }
    }
    if (const toml::table* oracle = parametrize["oracle"].as_table()) {
      // The oracle gets a place text of its own, so that an unknown key there is not looked for in
      // the parametrize table around it.
      const std::string oracle_place = "in the oracle table of case " + number;
      unknown_keys(*oracle, SpecTable::kOracle, oracle_place);
      existing_file(oracle->get("reference"), "reference", oracle_place);
      // Absent oracle keys are harmless in these calls: the helpers return at once on a null node.
      rhai_expression(oracle->get("rhai"), oracle_place);
      if (const toml::value<std::string>* check = (*oracle)["check"].as_string()) checker_name(check->get(), oracle_place);
      reserved_key(*oracle, "python", oracle_place);
    }
  }

  void audit_lint(const toml::table& lint) {
    unknown_keys(lint, SpecTable::kLint, "in [lint]");
    reserved_key(lint, "weight", "in [lint]", "the lint weight is fixed at 10% of the grade");
    const toml::value<std::string>* command = lint["command"].as_string();
    if (command == nullptr) return;
    // Only the first word is looked up: for `mylint --strict` that is `mylint`. A blank command
    // yields no word, so `>>` fails and nothing is reported.
    std::istringstream words(command->get());
    std::string program;
    if (words >> program && !program_installed(program)) {
      error("lint program `" + program + "`", "in [lint]",
            " is not installed (not found on PATH); install it or change `command`");
    }
  }

  const fs::path& file_;
  const std::string label_;
  std::vector<AuditFinding>& findings_;
  std::optional<std::string> case_name_;
};

/// The .py files of the teacher's solution: the file itself, or those
/// directly in the folder, sorted.
std::vector<fs::path> reference_files(const fs::path& reference) {
  std::error_code ec;
  // A path that is not a folder is returned unchecked, even if nothing exists there; the later
  // name match or the attempt to parse it reports the problem.
  if (!fs::is_directory(reference, ec)) return {reference};
  std::vector<fs::path> files;
  // With an error code, a folder that cannot be opened gives an end iterator and so an empty list
  // instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(reference, ec)) {
    if (entry.is_regular_file(ec) && entry.path().extension() == ".py") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting fixes which file reference_file_for meets first and
  // which names a message shows.
  std::sort(files.begin(), files.end());
  return files;
}

/// The reference file standing for a student's `file`: the same name, or
/// that name after a student id and an underscore.
std::optional<fs::path> reference_file_for(const std::vector<fs::path>& files, const std::string& wanted) {
  for (const fs::path& f : files) {
    const std::string name = path_text(f.filename());
    // For `add.py`, `s12_add.py` matches but `myadd.py` does not, as the underscore is part of the
    // suffix.
    if (name == wanted || (name.size() > wanted.size() && name.ends_with("_" + wanted))) return f;
  }
  return std::nullopt;
}

/// Compares a loaded specification's names with the reference solutions
/// it names (oracles) or is given (`options.reference`).
class ReferenceAudit {
 public:
  // `spec`, `names` and `findings` are held by reference and must outlive the object; only the
  // label is a copy.
  ReferenceAudit(const fs::path& file, const TestSpec& spec, ReferenceNames& names,
                 std::vector<AuditFinding>& findings)
      : label_(path_text(file.filename())), spec_(spec), names_(names), findings_(findings) {}

  void against_oracles() {
    for (size_t i = 0; i < spec_.cases.size(); ++i) {
      const TestCase& c = spec_.cases[i];
      if (!c.parametrize || !c.parametrize->oracle.reference) continue;
      const std::string& reference = *c.parametrize->oracle.reference;
      std::error_code ec;
      if (!fs::is_regular_file(reference, ec)) continue;  // reported as missing
      // The function named by the case takes precedence over the one in [meta]; with neither there
      // is no name to look for.
      const std::optional<std::string>& function = c.function ? c.function : spec_.meta.function;
      if (!function) continue;
      const std::string place = "in the oracle table of case " + std::to_string(i + 1) + " of " + label_;
      defines(reference, *function, "reference `" + reference + "` " + place, c.name, c.function.has_value());
    }
  }

  void against_solution(const std::vector<fs::path>& files) {
    std::optional<fs::path> found = reference_file_for(files, spec_.meta.file);
    if (!found) {
      std::string has;
      // Four files a.py to d.py are shown as "a.py, b.py, c.py, ...". With no .py file at all,
      // `has` stays empty and the message leaves that part out.
      for (size_t i = 0; i < files.size() && i < kNamesShown; ++i) {
        has += (i ? ", " : "") + path_text(files[i].filename());
      }
      if (files.size() > kNamesShown) has += ", ...";
      findings_.push_back(audit_error(
          "the reference has no file named `" + spec_.meta.file + "` (`file` in [meta] of " + label_ + ")" +
              (has.empty() ? "" : "; it has " + has) +
              ": students' files would be matched by a similar name; fix `file` or the reference's file name",
          label_));
      // Without a matching file there is nothing to compare the functions with, so one error
      // stands for them all.
      return;
    }
    const std::string who = "the reference " + path_text(found->filename());
    // [meta] comes first. A case that names the same missing function adds no second error,
    // because `defines` remembers the pair of file and function.
    if (spec_.meta.function) defines(*found, *spec_.meta.function, who, std::nullopt, false);
    for (const TestCase& c : spec_.cases) {
      if (c.function) defines(*found, *c.function, who, c.name, true);
    }
  }

 private:
  void defines(const fs::path& reference, const std::string& function, const std::string& who,
               const std::optional<std::string>& case_name, bool case_function) {
    const Expected<std::set<std::string>>& names = names_.names_in(reference);
    if (!names) {
      // The reason is the same for each function sought in this file, so it is reported once,
      // however many cases refer to it.
      if (reported_.insert(reference).second) {
        findings_.push_back(audit_error(who + " of " + label_ + " cannot be read: " + names.error(), label_));
      }
      return;
    }
    if (names->contains(function)) return;
    // insert gives false for a pair seen before. The newline keeps these entries apart from the
    // bare paths stored for unreadable files.
    if (!reported_.insert(reference.string() + "\n" + function).second) return;
    // The views point into the set cached by names_, which outlives this call. The set is sorted,
    // so equally close names resolve to the alphabetically first.
    std::vector<std::string_view> known(names->begin(), names->end());
    const std::string where =
        case_function && case_name ? "`function` of case `" + *case_name + "`" : "`function` in [meta]";
    findings_.push_back(audit_error(
        who + " has no function `" + function + "` (" + where + " of " + label_ +
            "): students would be graded on whatever function has the closest name; fix the name" +
            did_you_mean(nearest_name(function, known)),
        label_, case_name));
  }

  const std::string label_;
  const TestSpec& spec_;
  ReferenceNames& names_;
  std::vector<AuditFinding>& findings_;
  // Lives as long as one specification's audit, so a wrong name used by two specifications is
  // reported for each of them.
  std::set<fs::path> reported_;
};

/// The findings of one file, with a shared cache of reference names.
std::vector<AuditFinding> audit_one_file(const fs::path& file, const AuditOptions& options,
                                         ReferenceNames* names) {
  std::vector<AuditFinding> findings;
  const std::string label = path_text(file.filename());
  auto spec = load_spec(file);
  // A failed load does not end the audit: the checks on the raw text still run, so a misspelt key
  // can show up next to the load error.
  if (!spec) findings.push_back(audit_error(spec.error().text(), label));
  auto text = read_utf8_file(file);
  if (!text) return findings;  // the load error says why
  toml::table root;
  try {
    root = toml::parse(*text);
  } catch (const toml::parse_error&) {
    return findings;  // a syntax error: the load error says where
  }
  // Needs only a document that parses, and comes before the checks that depend on `spec`.
  FileAudit(file, findings).run(root);
  auto keys = read_grading_keys(*text, label);
  if (!keys) {
    // Scoring needs both the grading keys and a loaded specification, so it is tried only when the
    // two are there.
    findings.push_back(audit_error(keys.error(), label));
  } else if (spec) {
    // The scores themselves are not used here; only an error matters.
    auto scores = score_spec(*spec, *keys, label);
    if (!scores) findings.push_back(audit_error(scores.error(), label));
  }
  // `names` is null when no interpreter was given, and then neither oracles nor the solution are
  // compared.
  if (spec && names) {
    ReferenceAudit audit(file, *spec, *names, findings);
    audit.against_oracles();
    if (!options.reference.empty()) audit.against_solution(reference_files(options.reference));
  }
  return findings;
}

/// What a folder without specification files holds instead, as the rest
/// of the sentence "no specification (*.toml) in DIR: ...".
std::string what_the_folder_holds(const fs::path& dir) {
  std::vector<std::string> wrong_case;
  std::vector<std::string> subfolders;
  std::vector<std::string> others;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = path_text(entry.path().filename());
    std::string extension = path_text(entry.path().extension());
    // The lower-cased extension lets `A.TOML` be recognised below. The lambda takes unsigned char
    // because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (entry.is_directory(ec)) {
      bool holds_specs = false;
      // Searches at any depth, so `week1/easy/add.toml` makes `week1` count as a folder with
      // specifications.
      for (const fs::directory_entry& inner : fs::recursive_directory_iterator(entry.path(), ec)) {
        if (inner.path().extension() == ".toml") holds_specs = true;
      }
      if (holds_specs) subfolders.push_back(name);
    } else if (extension == ".toml") {
      wrong_case.push_back(name);
    } else {
      others.push_back(name);
    }
  }
  // Takes its argument by value, so sorting does not disturb the caller's list. Five names a to e
  // become "a, b, c and 2 more".
  auto listed = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
    return text;
  };
  std::vector<std::string> parts;
  if (!wrong_case.empty()) {
    parts.push_back("found " + listed(wrong_case) + ", but the extension must be `.toml` in lower case; rename " +
                    (wrong_case.size() == 1 ? "it" : "them"));
  }
  if (!subfolders.empty()) {
    parts.push_back("specifications are only in the subfolder" + std::string(subfolders.size() == 1 ? " " : "s ") +
                    listed(subfolders) + ", which are not read; pass that folder to --tests or move them up");
  }
  // Other files are mentioned only when neither a misspelt extension nor a subfolder explains the
  // missing specifications.
  if (parts.empty()) {
    if (others.empty()) return "the folder is empty";
    parts.push_back("it holds only " + listed(others) + "; specification files end in `.toml`");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

bool program_installed(const std::string& program) {
  // A name with a slash is a path, which shells do not look up on PATH either.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  // An unset PATH is read as an empty string, which yields no folder and so the answer false.
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as between the colons of `/bin::/usr/bin`, means the current folder by POSIX
    // convention.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    std::error_code ec;
    // Folders usually carry the execute permission too, so the test for a regular file keeps a
    // directory with the program's name from counting.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<AuditFinding> audit_spec_file(const fs::path& file, const AuditOptions& options) {
  std::optional<ReferenceNames> names;
  // The names object is made only when there is an interpreter to ask; otherwise a null pointer
  // turns the reference comparison off.
  if (!options.python.empty()) names.emplace(options.python);
  return audit_one_file(file, options, names ? &*names : nullptr);
}

Expected<std::vector<AuditFinding>> audit_tests_dir(const fs::path& dir, const AuditOptions& options) {
  auto files = spec_files_in_dir(dir);
  // A folder that cannot be listed is an error of the call, while one without specifications gives
  // a finding below.
  if (!files) return unexpected(files.error().text());
  std::vector<AuditFinding> findings;
  if (files->empty()) {
    findings.push_back(
        audit_error("no specification (*.toml) in " + path_text(dir) + ": " + what_the_folder_holds(dir)));
    return findings;
  }
  // Made outside the loop so that its cache serves every file of the folder.
  std::optional<ReferenceNames> names;
  if (!options.python.empty()) names.emplace(options.python);
  for (const fs::path& file : *files) {
    std::vector<AuditFinding> found = audit_one_file(file, options, names ? &*names : nullptr);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  return findings;
}

Expected<std::vector<AuditFinding>> audit_grading_inputs(const fs::path& tests, AuditOptions options) {
  std::optional<std::string> interpreter = options.python.empty() ? std::nullopt : interpreter_problem(options.python);
  // Changes only this function's copy of the options. With `python` empty no reference is parsed,
  // which spares the teacher a repeat of the same failure for every file.
  if (interpreter) options.python.clear();
  auto findings = audit_tests_dir(tests, options);
  if (!findings) return findings;
  // Added after the audit, so the other findings are kept, but placed first because the
  // interpreter concerns the whole run.
  if (interpreter) findings->insert(findings->begin(), audit_error(*interpreter));
  return findings;
}

}  // namespace tf
