// StudentFile: one submission file found by discovery, the unit the run
// driver hands to a student's task. A plain value, copied freely.
#pragma once

#include <filesystem>
#include <string>

namespace tf {

struct StudentFile {
  /// The scanned directory, as given or as extracted, joined with the file's
  /// name; never made absolute or canonical.
  std::filesystem::path path;
  /// Language name from the file's extension ("python", "cpp", ...).
  std::string language;

  friend bool operator==(const StudentFile&, const StudentFile&) = default;
};

}  // namespace tf
