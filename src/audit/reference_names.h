// ReferenceNames: the names a teacher's reference solution defines at its
// top level (functions, classes, assigned names, imports, also inside
// top-level `if`/`try`/`with` blocks), read by asking the interpreter to
// parse the file with `ast`: the reference's code never runs. The audit
// compares a specification's `function` with them, so a name that only the
// students' fuzzy lookup would find is reported before anyone is graded.
//
// Each file is asked about once per object. Not thread-safe; the audit
// runs on one thread before the run starts.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/expected.h"

namespace tf {

class ReferenceNames {
 public:
  /// `python`: the interpreter to ask (a name on PATH or a path).
  explicit ReferenceNames(std::string python) : python_(std::move(python)) {}

  /// The top-level names of `file`. Errors: "does not parse: SyntaxError:
  /// ... (line N)" for a file Python cannot parse, or why the interpreter
  /// could not answer.
  const Expected<std::set<std::string>>& names_in(const std::filesystem::path& file);

 private:
  std::string python_;
  std::map<std::filesystem::path, Expected<std::set<std::string>>> known_;
};

}  // namespace tf
