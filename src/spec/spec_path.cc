/*
 * Finds which folder a relative path from a specification points into, trying the specification's
 * own folder before the working one.
 */
#include "spec/spec_path.h"

#include "base/text.h"

namespace tf {

namespace fs = std::filesystem;

ResolvedSpecPath resolve_spec_path(const std::string& written, const fs::path& spec_file) {
  const fs::path path(written);
  const fs::path parent = spec_file.parent_path();
  if (written.empty() || path.is_absolute() || parent.empty()) return {written, PathBase::kAsWritten};
  // With an error code the lookups don't throw; one that fails counts as not found.
  std::error_code ec;
  const fs::path beside = parent / path;
  if (fs::exists(beside, ec)) return {path_text(beside), PathBase::kSpecFolder};
  if (fs::exists(path, ec)) return {written, PathBase::kWorkingFolder};
  return {path_text(beside), PathBase::kNotFound};
}

}  // namespace tf
