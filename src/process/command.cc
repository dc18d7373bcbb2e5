/*
 * Fills in a child's environment map and resolves a bare program name against a PATH list.
 */
#include "process/command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace tf {

Command& Command::env(std::string name, std::string value) {
  // The host's variables are copied at most once; after env_clear() the map already exists, so
  // nothing is inherited.
  if (!env_) {
    env_.emplace();
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      const auto eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      env_->emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
  }
  (*env_)[std::move(name)] = std::move(value);
  return *this;
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list) {
  if (name.empty()) return std::nullopt;
  size_t start = 0;
  // With <=, a trailing colon still yields its empty entry: for "/bin:" start reaches 5, the size,
  // and "." is searched last.
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    std::string dir(path_list.substr(start, end - start));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(name);
    struct stat st;
    // A directory can pass X_OK too, hence the regular-file test.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tf
