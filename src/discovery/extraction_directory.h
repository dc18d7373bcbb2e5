// ExtractionDirectory: the directory one archive is unpacked into, held
// open so that every file is created relative to it. Files are created
// exclusively and never through a symbolic link, so nothing already there
// (a file from an earlier run, a planted link) is overwritten or followed;
// and the directory itself must resolve inside the extraction root, so a
// link in its place cannot carry the files elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/unique_fd.h"

namespace tf {

class ExtractionDirectory {
 public:
  /// Creates `dir` with any missing parents and opens it. The error is an
  /// errno: the operating system's, or ELOOP when `dir` resolves outside
  /// `root` through a symbolic link.
  static Expected<ExtractionDirectory, int> create(const std::filesystem::path& root,
                                                   const std::filesystem::path& dir);

  /// True when anything, a dangling link included, exists under `name`.
  bool has(const std::string& name) const;

  /// Creates the file `name`, which must not exist yet, and writes
  /// `content` into it. On failure nothing is left under the name.
  bool write_new_file(const std::string& name, std::string_view content) const;

 private:
  explicit ExtractionDirectory(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

/// True when `dir` resolves inside `root`, can be listed and holds at least
/// one entry: an earlier run's extraction, reused as it is.
bool holds_previous_extraction(const std::filesystem::path& root, const std::filesystem::path& dir);

}  // namespace tf
