// DirectoryListing: the names in one directory, not recursive, in the order
// the operating system returns them, and what kind of file a name leads to.
// Discovery fails on a listing error while archive extraction tolerates
// one, so the listing reports where it stopped instead of deciding for its
// callers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tf {

struct DirectoryListing {
  /// Entry names as bytes, without "." and "..".
  std::vector<std::string> names;
  /// errno when the directory could not be opened (then `names` is empty).
  int open_error = 0;
  /// errno when reading stopped early (then `names` holds what came before).
  int read_error = 0;
};

DirectoryListing list_directory(const std::filesystem::path& dir);

/// True when `p` is a directory, following symbolic links.
bool leads_to_directory(const std::filesystem::path& p);

/// True when `p` is a regular file, following symbolic links.
bool leads_to_regular_file(const std::filesystem::path& p);

}  // namespace tf
