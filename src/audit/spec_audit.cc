#include "audit/spec_audit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <toml++/toml.h>

#include "audit/known_names.h"
#include "audit/nearest_name.h"
#include "base/file_text.h"
#include "base/text.h"
#include "generate/chacha_rng.h"
#include "generate/value_generator.h"
#include "report/score_sheet.h"
#include "rhai/engine.h"
#include "spec/builtin_checker.h"
#include "spec/grading_keys.h"
#include "spec/spec_loader.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

/// Walks one file's TOML document and collects findings.
class FileAudit {
 public:
  FileAudit(const fs::path& file, std::vector<std::string>& findings)
      : file_(file), label_(path_text(file.filename())), findings_(findings) {}

  void run(const toml::table& root) {
    unknown_keys(root, SpecTable::kTop, "at the top level");
    if (const toml::table* meta = root["meta"].as_table()) audit_meta(*meta);
    if (const toml::array* setup = root["setup"].as_array()) {
      for (size_t i = 0; i < setup->size(); ++i) {
        if (const toml::table* step = (*setup)[i].as_table()) audit_setup_step(*step, "setup step " + std::to_string(i + 1));
      }
    }
    if (const toml::array* cases = root["cases"].as_array()) {
      for (size_t i = 0; i < cases->size(); ++i) {
        if (const toml::table* c = (*cases)[i].as_table()) audit_case(*c, std::to_string(i + 1));
      }
    }
    if (const toml::table* lint = root["lint"].as_table()) audit_lint(*lint);
  }

 private:
  void add(const std::string& what, const std::string& place, const std::string& tail = "") {
    findings_.push_back(what + " " + place + " of " + label_ + tail);
  }

  void unknown_keys(const toml::table& table, SpecTable kind, const std::string& place) {
    const auto known = known_keys(kind);
    // toml++ keeps keys sorted; report them in the order of the file.
    std::vector<const toml::key*> unknown;
    for (const auto& [key, value] : table) {
      if (std::find(known.begin(), known.end(), key.str()) == known.end()) unknown.push_back(&key);
    }
    std::stable_sort(unknown.begin(), unknown.end(), [](const toml::key* a, const toml::key* b) {
      const toml::source_position pa = a->source().begin;
      const toml::source_position pb = b->source().begin;
      return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    for (const toml::key* key : unknown) {
      const std::string_view name = key->str();
      const auto suggestion = nearest_name(name, known);
      add("unknown key `" + std::string(name) + "`", place, suggestion ? "; did you mean `" + *suggestion + "`?" : "");
    }
  }

  void checker_name(const std::string& name, const std::string& place) {
    if (parse_builtin_checker(name)) return;
    const auto suggestion = nearest_name(name, builtin_checker_names());
    add("unknown checker `" + name + "`", place, suggestion ? "; did you mean `" + *suggestion + "`?" : "");
  }

  void existing_file(const toml::node* node, const std::string& what, const std::string& place, const fs::path& base) {
    if (node == nullptr || !node->is_string()) return;
    const std::string written = node->as_string()->get();
    fs::path path(written);
    if (path.is_relative()) path = base / path;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) add("missing " + what + " `" + written + "`", place);
  }

  void rhai_expression(const toml::node* node, const std::string& place) {
    if (node == nullptr || !node->is_string()) return;
    auto parsed = rhai::Engine().check_syntax(node->as_string()->get());
    if (!parsed) add("Rhai expression", place, " does not parse: " + parsed.error().to_string());
  }

  void audit_meta(const toml::table& meta) {
    unknown_keys(meta, SpecTable::kMeta, "in [meta]");
    if (const toml::array* imports = meta["imports"].as_array()) {
      for (const toml::node& entry : *imports) existing_file(&entry, "teacher module", "in [meta]", file_.parent_path());
    }
  }

  void audit_setup_step(const toml::table& step, const std::string& name) {
    const std::string place = "in " + name;
    unknown_keys(step, SpecTable::kSetupStep, place);
    existing_file(step.get("file"), "setup script", place, "");
  }

  void audit_case(const toml::table& c, const std::string& number) {
    const std::string place = "in case " + number;
    unknown_keys(c, SpecTable::kTestCase, place);
    if (const toml::value<int64_t>* timeout = c["timeout"].as_integer(); timeout && timeout->get() == 0) {
      add("zero timeout", place, ": the case could never finish");
    }
    if (const toml::node* check = c.get("check")) {
      if (const toml::value<std::string>* name = check->as_string()) checker_name(name->get(), place);
      if (const toml::table* table = check->as_table()) {
        const std::string check_place = "in the check table of case " + number;
        unknown_keys(*table, SpecTable::kCheck, check_place);
        if (const toml::value<std::string>* builtin = (*table)["builtin"].as_string()) checker_name(builtin->get(), check_place);
        rhai_expression(table->get("rhai"), check_place);
        existing_file(table->get("python"), "checker script", check_place, "");
      }
    }
    if (const toml::table* parametrize = c["parametrize"].as_table()) audit_parametrize(*parametrize, number);
  }

  void audit_parametrize(const toml::table& parametrize, const std::string& number) {
    const std::string place = "in the parametrize table of case " + number;
    unknown_keys(parametrize, SpecTable::kParametrize, place);
    if (const toml::table* args = parametrize["args"].as_table()) {
      for (const auto& [name, expr] : *args) {
        const toml::value<std::string>* text = expr.as_string();
        if (text == nullptr) continue;  // the loader reports the type
        ChaChaRng rng(0);
        auto value = generate_value(text->get(), rng);
        if (!value) {
          add("generator expression `" + text->get() + "` for `" + std::string(name.str()) + "`", place,
              " does not parse: " + value.error().message());
        }
      }
    }
    if (const toml::table* oracle = parametrize["oracle"].as_table()) {
      const std::string oracle_place = "in the oracle table of case " + number;
      unknown_keys(*oracle, SpecTable::kOracle, oracle_place);
      existing_file(oracle->get("reference"), "reference", oracle_place, "");
      rhai_expression(oracle->get("rhai"), oracle_place);
      if (const toml::value<std::string>* check = (*oracle)["check"].as_string()) checker_name(check->get(), oracle_place);
    }
  }

  void audit_lint(const toml::table& lint) {
    unknown_keys(lint, SpecTable::kLint, "in [lint]");
    const toml::value<std::string>* command = lint["command"].as_string();
    if (command == nullptr) return;
    std::istringstream words(command->get());
    std::string program;
    if (words >> program && !program_installed(program)) {
      add("lint program `" + program + "`", "in [lint]", " is not installed");
    }
  }

  const fs::path& file_;
  const std::string label_;
  std::vector<std::string>& findings_;
};

}  // namespace

bool program_installed(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> audit_spec_file(const fs::path& file) {
  std::vector<std::string> findings;
  auto spec = load_spec(file);
  if (!spec) findings.push_back(spec.error().text());
  auto text = read_utf8_file(file);
  if (!text) return findings;  // the load error says why
  toml::table root;
  try {
    root = toml::parse(*text);
  } catch (const toml::parse_error&) {
    return findings;  // a syntax error: the load error says where
  }
  FileAudit(file, findings).run(root);
  const std::string label = path_text(file.filename());
  auto keys = read_grading_keys(*text, label);
  if (!keys) {
    findings.push_back(keys.error());
  } else if (spec) {
    auto scores = score_spec(*spec, *keys, label);
    if (!scores) findings.push_back(scores.error());
  }
  return findings;
}

Expected<std::vector<std::string>> audit_tests_dir(const fs::path& dir) {
  auto files = spec_files_in_dir(dir);
  if (!files) return unexpected(files.error().text());
  std::vector<std::string> findings;
  for (const fs::path& file : *files) {
    std::vector<std::string> found = audit_spec_file(file);
    findings.insert(findings.end(), found.begin(), found.end());
  }
  return findings;
}

}  // namespace tf
