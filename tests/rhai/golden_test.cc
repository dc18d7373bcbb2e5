// Golden cases: scripts with what the reference Rhai engine (1.25.0)
// returned for them, one JSON object per line in data/rhai-golden.jsonl.
// For values the type name and the display text must match; for errors the
// full error text. Printed lines are compared when the case records them.
//
// data/rhai-edges.jsonl holds more cases in the same format (`vars` may be
// left out), each area probing the edges of one behaviour: bit fields,
// operators on ranges, float-to-integer conversion, Unicode case mapping,
// syntax errors, error positions, closure-call context lines, `Fn` names,
// what the engine's optimiser drops (pure statements, the values of
// `try`/`catch` blocks, empty loops), errors raised inside calls, indexing
// a value that has no indexer, switch actions that are statements,
// assignments whose value does not parse and equality of ranges of
// different kinds. Their results follow the language reference and the
// engine's documented behaviour; every one of them must match.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_value.h"
#include "rhai/engine.h"
#include "rhai/format.h"
#include "rhai/json_conversion.h"

namespace tf::rhai {
namespace {

// Cases where this interpreter deliberately differs from the reference
// engine, with the reason (none at present).
const std::map<std::string, std::string> kDeliberateDifferences = {};

struct GoldenCase {
  std::string id;
  std::string script;
  Json vars;
  Json expect;
  Json printed;
};

std::vector<GoldenCase> load_cases(const std::string& file) {
  std::string path = std::string(TF_SOURCE_DIR) + "/tests/rhai/data/" + file;
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::vector<GoldenCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Json j = Json::parse(line);
    cases.push_back({j["id"].get<std::string>(), j["script"].get<std::string>(), j.value("vars", Json::object()),
                     j["expect"], j.contains("printed") ? j["printed"] : Json()});
  }
  return cases;
}

std::string normalize_closure_names(const std::string& text) {
  static const std::regex kAnon("anon\\$[0-9a-f]{16}");
  return std::regex_replace(text, kAnon, "anon$<hash>");
}

// What the case produced, in the golden file's terms; empty when it matches.
std::string mismatch(const GoldenCase& c) {
  std::vector<std::string> printed;
  EvalOptions options;
  options.on_print = [&](const std::string& s) { printed.push_back(s); };
  options.on_debug = [&](const std::string& s) { printed.push_back(s); };
  Engine engine(options);
  Variables vars;
  for (const auto& [name, value] : c.vars.items()) vars.emplace_back(name, json_to_dynamic(value));
  auto result = engine.eval(c.script, vars);
  std::string got;
  std::string want;
  if (c.expect["ok"].get<bool>()) {
    want = "value " + c.expect["type"].get<std::string>() + " | " + c.expect["display"].get<std::string>();
  } else {
    want = "error " + c.expect["error"].get<std::string>();
  }
  if (result.ok()) {
    got = "value " + std::string(internal_type_name(result.value())) + " | " + host_display(result.value());
  } else {
    got = "error " + normalize_closure_names(result.error().to_string());
  }
  if (got != want) return "want: " + want + "\n got: " + got;
  if (!c.printed.is_null()) {
    Json got_printed = Json::array();
    for (const auto& p : printed) got_printed.push_back(p);
    if (got_printed != c.printed) return "printed " + got_printed.dump() + ", want " + c.printed.dump();
  }
  return "";
}

TEST(RhaiGolden, MatchesReferenceEngine) {
  std::vector<GoldenCase> cases = load_cases("rhai-golden.jsonl");
  ASSERT_GT(cases.size(), 900u);
  size_t passed = 0;
  std::ostringstream failures;
  for (const GoldenCase& c : cases) {
    std::string diff = mismatch(c);
    bool deliberate = kDeliberateDifferences.count(c.id) > 0;
    if (diff.empty()) {
      ++passed;
      EXPECT_FALSE(deliberate) << c.id << " now matches; remove it from the list of differences";
    } else if (!deliberate) {
      failures << c.id << ": " << c.script << "\n  " << diff << "\n";
    }
  }
  std::printf("golden cases: %zu of %zu match the reference engine\n", passed, cases.size());
  EXPECT_EQ(failures.str(), "");
}

TEST(RhaiGolden, MatchesEdgeCases) {
  for (const GoldenCase& c : load_cases("rhai-edges.jsonl")) EXPECT_EQ(mismatch(c), "") << c.id << ": " << c.script;
}

}  // namespace
}  // namespace tf::rhai
