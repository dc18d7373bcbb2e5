/*
 * Replaces each case that has a parametrize table by its generated cases and copies the others
 * unchanged. expand_cases sets up one random stream and one sorted name list per table, and
 * generated_case walks that list, so a single order fixes both the draws and the argument
 * positions. bind_parameters sorts the names the same way to recover the pairing later.
 */
#include "generate/case_expander.h"

#include <algorithm>

#include "generate/chacha_rng.h"
#include "generate/value_generator.h"

namespace tf {

namespace {

/// The generated case `index` of `origin`: its name, fresh arguments, and
/// only the check and timeout of the origin.
TestCase generated_case(const TestCase& origin, uint64_t index, const std::vector<std::string>& names,
                        ChaChaRng& rng) {
  TestCase generated;
  generated.name = generated_case_name(origin.name, index);
  generated.args.reserve(names.size());
  for (const std::string& name : names) {
    auto value = generate_value(origin.parametrize->args.at(name), rng);
    // A failed expression still fills its slot with null, since skipping it would shift the later
    // arguments onto the wrong names.
    generated.args.push_back(value.ok() ? std::move(*value) : Json(nullptr));
  }
  generated.check = origin.check;
  generated.timeout = origin.timeout;
  return generated;
}

}  // namespace

std::vector<TestCase> expand_cases(const std::vector<TestCase>& cases) {
  std::vector<TestCase> expanded;
  for (const TestCase& c : cases) {
    if (!c.parametrize) {
      expanded.push_back(c);
      continue;
    }
    // Built outside the index loop so that the cases continue one stream; reseeding per index
    // would give them all the same arguments.
    ChaChaRng rng(c.parametrize->seed.value_or(0));
    const std::vector<std::string> names = sorted_parameter_names(*c.parametrize);
    for (uint64_t i = 0; i < c.parametrize->count; ++i) {
      expanded.push_back(generated_case(c, i, names, rng));
    }
  }
  return expanded;
}

std::vector<std::string> sorted_parameter_names(const Parametrize& parametrize) {
  std::vector<std::string> names;
  names.reserve(parametrize.args.size());
  for (const auto& [name, expr] : parametrize.args) names.push_back(name);
  // std::string compares characters as unsigned char: byte order.
  std::sort(names.begin(), names.end());
  return names;
}

// The oracle step finds the parametrized case with starts_with, so the original name must stay in
// front: "sum" at index 2 becomes "sum [2]".
std::string generated_case_name(std::string_view name, uint64_t index) {
  return std::string(name) + " [" + std::to_string(index) + "]";
}

std::vector<std::pair<std::string, Json>> bind_parameters(const Parametrize& parametrize,
                                                          const std::vector<Json>& args) {
  std::vector<std::pair<std::string, Json>> bound;
  const std::vector<std::string> names = sorted_parameter_names(parametrize);
  // Stops at the shorter list: three names and two arguments bind the first two names.
  for (size_t i = 0; i < names.size() && i < args.size(); ++i) bound.emplace_back(names[i], args[i]);
  return bound;
}

}  // namespace tf
