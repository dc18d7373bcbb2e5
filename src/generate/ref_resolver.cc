/*
 * Walks a JSON value recursively and builds a copy in which strings naming a variable are
 * replaced, leaving the input untouched.
 */
#include "generate/ref_resolver.h"

namespace tf {

Json resolve_refs(const Json& value, const VarMap& vars) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || text[0] != '$') return value;
    // A lone "$" looks up the empty name.
    const auto found = vars.find(text.substr(1));
    // The stored value is not resolved again, so a "$B" held by A comes out as the string "$B",
    // and variables that name each other cannot loop.
    return found == vars.end() ? Json(nullptr) : found->second;
  }
  if (value.is_array()) {
    Json resolved = Json::array();
    for (const Json& item : value) resolved.push_back(resolve_refs(item, vars));
    return resolved;
  }
  if (value.is_object()) {
    Json resolved = Json::object();
    for (const auto& [key, member] : value.items()) resolved[key] = resolve_refs(member, vars);
    return resolved;
  }
  return value;
}

std::vector<Json> resolve_args(const std::vector<Json>& args, const VarMap& vars) {
  std::vector<Json> resolved;
  resolved.reserve(args.size());
  for (const Json& arg : args) resolved.push_back(resolve_refs(arg, vars));
  return resolved;
}

}  // namespace tf
