/*
 * Builds the JSON texts that tell a harness what to load and call. Optional flags are left out
 * unless they are set, while lists and tables are sent even when empty. The chain and probe
 * payloads share absolute_imports, and in_process_checker decides which chain cases carry a
 * checker name and an expected value.
 */
#include "run/harness_payload.h"

#include "base/text.h"
#include "json/json_text.h"

namespace tf {

std::string single_call_payload(const std::filesystem::path& file, const TestSpec& spec, const TestCase& test_case,
                                const std::vector<std::string>& import_dirs, const OwnModules& own_modules,
                                bool traceback) {
  Json payload = Json::object();
  payload["allowed_imports"] = spec.meta.allowed_imports;
  if (spec.meta.exact_names) payload["exact_names"] = true;
  payload["args"] = test_case.args;
  payload["file"] = path_text(file);
  // Only the specification's function is used here, not one the case names; without it the text is
  // empty.
  payload["function"] = spec.meta.function.value_or("");
  payload["modules"] = own_modules;
  payload["paths"] = import_dirs;
  if (traceback) payload["traceback"] = true;
  // Created before the loop so that a specification without variables still sends an empty object.
  payload["vars"] = Json::object();
  for (const auto& [name, value] : spec.vars) payload["vars"][name] = value;
  return to_json_text(payload);
}

namespace {

// Relative paths are resolved against the host's current directory, which is not where a chain
// child starts.
Json absolute_imports(const TestSpec& spec) {
  Json imports = Json::array();
  for (const std::string& imp : spec.meta.imports) imports.push_back(path_text(std::filesystem::absolute(imp)));
  return imports;
}

}  // namespace

std::optional<std::string> in_process_checker(const TestSpec& spec, const TestCase& test_case) {
  // The order matters: the check is looked into only once it is known to be set, and its table
  // only once it is known not to be a plain name.
  if (spec.meta.imports.empty() || !test_case.check || test_case.check->is_name()) return std::nullopt;
  return test_case.check->spec().function;
}

std::string checker_probe_payload(const TestSpec& spec) {
  return to_json_text(Json{{"imports", absolute_imports(spec)}, {"paths", Json::array()}, {"probe", true}});
}

std::string chain_payload(const std::filesystem::path& file, const TestSpec& spec, const std::vector<TestCase>& cases,
                          const std::vector<std::string>& import_dirs, const OwnModules& own_modules,
                          bool traceback) {
  Json payload = Json::object();
  payload["file"] = path_text(file);
  payload["imports"] = absolute_imports(spec);
  payload["modules"] = own_modules;
  payload["paths"] = import_dirs;
  Json vars = Json::object();
  for (const auto& [name, value] : spec.vars) vars[name] = value;
  payload["vars"] = std::move(vars);
  Json setup = Json::array();
  for (const SetupStep& step : spec.setup) {
    // Steps without a function are dropped, so positions can shift: of steps a, b and c, where b
    // calls nothing, only a and c are sent, told apart by id.
    if (!step.function) continue;
    setup.push_back(Json{{"id", step.id}, {"function", *step.function}, {"args", Json(step.args)}});
  }
  payload["setup"] = std::move(setup);
  Json entries = Json::array();
  for (const TestCase& c : cases) {
    Json entry = {{"name", c.name},
                  {"function", c.function.value_or(spec.meta.function.value_or("__missing__"))},
                  {"args", Json(c.args)}};
    // parse_chain_results asks the same function whether to accept a verdict, so both sides must
    // keep agreeing on it.
    if (auto checker = in_process_checker(spec, c)) {
      entry["check_function"] = *checker;
      if (c.expect) entry["expected"] = *c.expect;
    }
    entries.push_back(std::move(entry));
  }
  // Must keep the order of `cases`, because the answers are matched to them by position.
  payload["cases"] = std::move(entries);
  payload["copy_refs"] = spec.meta.copy_refs;
  if (traceback) payload["traceback"] = true;
  payload["allowed_imports"] = spec.meta.allowed_imports;
  if (spec.meta.exact_names) payload["exact_names"] = true;
  return to_json_text(payload);
}

}  // namespace tf
