#include "discovery/entry_name.h"

#include "base/text.h"

namespace tf {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_drive_prefix(std::string_view component) {
  return component.size() >= 2 && is_ascii_letter(component[0]) && component[1] == ':';
}

}  // namespace

std::optional<std::vector<std::string_view>> safe_entry_components(std::string_view stored) {
  if (stored.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> kept;
  bool at_start = true;  // still inside the leading run of root markers and drives
  size_t start = 0;
  while (start <= stored.size()) {
    size_t end = stored.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view component = stored.substr(start, end - start);
    start = end + 1;

    if (has_drive_prefix(component)) {
      if (!at_start) return std::nullopt;
      component.remove_prefix(2);
    }
    // Empty: a root marker at the start, a doubled separator elsewhere.
    if (component.empty()) continue;
    at_start = false;
    if (component == ".") continue;
    if (component == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  return kept;
}

std::optional<std::string> extracted_file_name(std::string_view stored) {
  const auto components = safe_entry_components(stored);
  if (!components || components->empty()) return std::nullopt;
  std::string name = lossy_utf8(components->back());
  if (name.starts_with('.') || name.starts_with("__")) return std::nullopt;
  return name;
}

}  // namespace tf
