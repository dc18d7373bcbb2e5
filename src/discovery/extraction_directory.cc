#include "discovery/extraction_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/write_all.h"
#include "discovery/directory_listing.h"

namespace tf {
namespace {

// The canonical form of `dir` when it lies strictly inside `root` after
// every symbolic link is resolved; otherwise an errno (ELOOP when it
// resolves elsewhere).
Expected<std::filesystem::path, int> resolve_inside(const std::filesystem::path& root,
                                                    const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path real_root = std::filesystem::canonical(root, ec);
  if (ec) return unexpected(ec.value());
  std::filesystem::path real_dir = std::filesystem::canonical(dir, ec);
  if (ec) return unexpected(ec.value());
  const std::string prefix = real_root.native() + "/";
  if (!real_dir.native().starts_with(prefix)) return unexpected(ELOOP);
  return real_dir;
}

bool is_single_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

Expected<ExtractionDirectory, int> ExtractionDirectory::create(const std::filesystem::path& root,
                                                               const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected(ec.value());
  const auto real_dir = resolve_inside(root, dir);
  if (!real_dir) return unexpected(real_dir.error());
  UniqueFd fd(::open(real_dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return unexpected(errno);
  return ExtractionDirectory(std::move(fd));
}

bool ExtractionDirectory::has(const std::string& name) const {
  struct stat st;
  // Anything but a clear "does not exist" counts as present: never write
  // over what cannot be inspected.
  return ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool ExtractionDirectory::write_new_file(const std::string& name, std::string_view content) const {
  if (!is_single_component(name)) return false;
  UniqueFd out(::openat(fd_.get(), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.valid()) return false;
  if (!write_all(out.get(), content)) {
    // A truncated file would be graded as the student's code; remove it.
    // It was created exclusively above, so it is ours to remove.
    ::unlinkat(fd_.get(), name.c_str(), 0);
    return false;
  }
  return true;
}

bool holds_previous_extraction(const std::filesystem::path& root,
                               const std::filesystem::path& dir) {
  if (!resolve_inside(root, dir)) return false;
  const DirectoryListing listing = list_directory(dir);
  return listing.open_error == 0 && !listing.names.empty();
}

}  // namespace tf
