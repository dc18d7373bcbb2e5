// Reference resolution: replaces "$NAME" strings inside argument values by
// values of the setup context (the specification's variables plus the
// results of earlier setup steps). A reference is a whole string value that
// starts with "$"; it stands for the entire stored value (an array stays an
// array), never for text spliced into another string. Unknown names give
// null. Object keys are never references. Pure functions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json_value.h"

namespace tf {

/// Names to values: the setup context references are resolved against.
using VarMap = std::map<std::string, Json>;

/// A copy of `value` with every reference resolved, at any depth.
Json resolve_refs(const Json& value, const VarMap& vars);

/// resolve_refs applied to each argument, order kept.
std::vector<Json> resolve_args(const std::vector<Json>& args, const VarMap& vars);

}  // namespace tf
