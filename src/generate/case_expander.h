// Case expansion: turns a specification's cases into the concrete list that
// runs. A case with a `parametrize` table stands for `count` generated cases
// whose arguments are drawn from its generator expressions; every other
// case is kept as written.
//
// Each parametrized case gets its own ChaChaRng seeded with its `seed` (0
// when absent), so a specification always expands to the same arguments and
// one parametrized case never shifts the values of another. Within a case,
// draws go case index first, then parameter name in byte order, so raising
// `count` keeps the arguments of the earlier generated cases.
//
// Generated cases carry no expected value: the oracle step completes them
// afterwards. It finds the parametrized case by name prefix and binds the
// arguments to parameter names with bind_parameters, the same order that
// expansion used. Pure functions, safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "spec/test_spec.h"

namespace tf {

/// The concrete cases, in input order, generated cases standing where their
/// parametrized case stood. Never fails: an expression that cannot produce
/// a value gives null in that argument position.
std::vector<TestCase> expand_cases(const std::vector<TestCase>& cases);

/// The parameter names of a parametrized case in ascending byte order: the
/// order of the positional arguments of every case generated from it.
std::vector<std::string> sorted_parameter_names(const Parametrize& parametrize);

/// "{name} [{index}]", the name of the index-th case generated from `name`.
std::string generated_case_name(std::string_view name, uint64_t index);

/// Pairs the i-th sorted parameter name with the i-th argument, for every i
/// that is a position of both lists.
std::vector<std::pair<std::string, Json>> bind_parameters(const Parametrize& parametrize,
                                                          const std::vector<Json>& args);

}  // namespace tf
