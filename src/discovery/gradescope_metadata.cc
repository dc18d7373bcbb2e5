#include "discovery/gradescope_metadata.h"

#include <optional>

#include "base/text.h"
#include "discovery/export_name.h"

namespace tf {
namespace {

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// "key: value" or ":key: value"; the value may be empty.
std::optional<KeyValue> split_key(std::string_view line) {
  if (line.starts_with(':')) line.remove_prefix(1);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view after = line.substr(colon + 1);
  if (!after.empty() && after.front() != ' ') return std::nullopt;
  return KeyValue{line.substr(0, colon), trim(after)};
}

// A YAML scalar as text: quotes removed, '' inside single quotes and the
// simple backslash escapes inside double quotes undone.
std::string scalar_text(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    std::string text;
    value = value.substr(1, value.size() - 2);
    for (size_t i = 0; i < value.size(); ++i) {
      text += value[i];
      if (value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') ++i;
    }
    return text;
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string text;
    value = value.substr(1, value.size() - 2);
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      text += value[i];
    }
    return text;
  }
  return std::string(value);
}

}  // namespace

GradescopeMetadata parse_gradescope_metadata(std::string_view text) {
  GradescopeMetadata metadata;
  std::vector<GradescopeSubmitter>* submitters = nullptr;  // of the current submission
  size_t list_indent = 0;  // indentation of the "submitters:" key
  bool in_list = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = trim_start(line);
    const size_t indent = line.size() - content.size();
    if (content.empty() || content.starts_with('#') || content == "---") continue;

    if (indent == 0) {
      in_list = false;
      submitters = nullptr;
      const auto top = split_key(content);
      if (!top || !top->value.empty()) continue;
      if (auto id = parse_gradescope_folder(top->key)) submitters = &metadata[*id];
      continue;
    }
    if (submitters == nullptr) continue;
    std::string_view item = content;
    const bool starts_item = item.starts_with("- ");
    if (starts_item) item = trim_start(item.substr(2));
    const auto field = split_key(item);
    if (!field) continue;
    if (!starts_item && indent <= list_indent) in_list = false;
    if (!starts_item && field->key == "submitters") {
      in_list = true;
      list_indent = indent;
      continue;
    }
    if (!in_list) continue;
    if (starts_item) submitters->emplace_back();
    if (submitters->empty()) continue;
    GradescopeSubmitter& who = submitters->back();
    if (field->key == "name") who.name = scalar_text(field->value);
    if (field->key == "sid") who.sid = scalar_text(field->value);
    if (field->key == "email") who.email = scalar_text(field->value);
  }
  return metadata;
}

}  // namespace tf
