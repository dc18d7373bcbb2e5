// Helpers for the Rhai tests: run a script and describe its outcome as
// "type|display" for a value or "ERR <text>" for an error, so that tables
// of cases read like the reference document.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rhai/engine.h"
#include "rhai/format.h"

namespace tf::rhai {

inline std::string outcome(const Expected<Value, Error>& r) {
  if (!r.ok()) return "ERR " + r.error().to_string();
  return std::string(type_name(r.value())) + "|" + display_text(r.value());
}

inline std::string run(const std::string& script, const Variables& vars = {}) {
  return outcome(Engine().eval(script, vars));
}

struct Case {
  const char* script;
  const char* want;
};

/// Runs every case and reports each mismatch with its script.
inline void check_cases(const std::vector<Case>& cases, const Variables& vars = {}) {
  for (const Case& c : cases) EXPECT_EQ(run(c.script, vars), c.want) << "script: " << c.script;
}

}  // namespace tf::rhai
