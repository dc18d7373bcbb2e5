#include "discovery/file_name_parts.h"

namespace tf {

std::optional<FileNameParts> split_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return FileNameParts{name, std::nullopt};
  return FileNameParts{name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace tf
