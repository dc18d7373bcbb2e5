// How a file name splits into stem and extension. The extension is what
// follows the last dot, except that a name whose only dot is its first
// character (".hidden") has no extension and is all stem. Student ids,
// languages and archive detection all read names this way.
#pragma once

#include <optional>
#include <string_view>

namespace tf {

struct FileNameParts {
  std::string_view stem;
  /// Absent when the name has no dot after its first character; empty for
  /// a name ending in a dot ("a.").
  std::optional<std::string_view> extension;
};

/// Splits one file name (no separators). "", "." and ".." are not file
/// names and give nothing.
std::optional<FileNameParts> split_file_name(std::string_view name);

}  // namespace tf
