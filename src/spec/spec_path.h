// SpecPath: where a path written in a specification points. A relative
// reference solution, setup script or checker script is looked up beside
// the specification file first, so a tests folder grades the same from any
// working folder; the working folder is the fallback the format has always
// used, taken only when nothing of that name lies beside the specification.
// Teacher modules (`imports`) are always beside the specification and are
// resolved by the loader alone. Reads the file system; never fails.
#pragma once

#include <filesystem>
#include <string>

namespace tf {

/// Which folder a relative path was found in.
enum class PathBase {
  kAsWritten,      // absolute, or the specification's own folder is the working one
  kSpecFolder,     // beside the specification
  kWorkingFolder,  // not beside the specification; found from the working folder
  kNotFound,       // in neither; `path` is where it was looked for beside the specification
};

struct ResolvedSpecPath {
  /// The path to use, as text.
  std::string path;
  PathBase base = PathBase::kAsWritten;
};

/// Resolves `written`, a path found in the specification at `spec_file`.
ResolvedSpecPath resolve_spec_path(const std::string& written, const std::filesystem::path& spec_file);

}  // namespace tf
