#include "sandbox/scratch_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unique_dir.h"

namespace tf {
namespace {

/// Removes everything inside the directory `dir_fd` (which it closes),
/// without following links: each subdirectory is opened relative to its
/// parent with O_NOFOLLOW, made accessible to its owner, emptied and
/// removed.
void empty_directory(int dir_fd) {
  UniqueDir dir(fdopendir(dir_fd));
  if (!dir) {
    close(dir_fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  const int fd = dirfd(dir.get());
  for (const std::string& name : names) {
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR) continue;
    // A directory: give its owner access back, empty it, remove it.
    (void)fchmodat(fd, name.c_str(), S_IRWXU, 0);
    const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) empty_directory(sub);
    (void)unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

Expected<ScratchDirectory> ScratchDirectory::create() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string templ = (base / "tallyforge-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return unexpected(os_error_text(errno));
  return ScratchDirectory(std::move(templ));
}

ScratchDirectory::ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::exchange(other.path_, "")) {}

ScratchDirectory& ScratchDirectory::operator=(ScratchDirectory&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, "");
  }
  return *this;
}

ScratchDirectory::~ScratchDirectory() { remove(); }

void ScratchDirectory::remove() {
  if (path_.empty()) return;
  (void)chmod(path_.c_str(), S_IRWXU);
  const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) empty_directory(fd);
  (void)rmdir(path_.c_str());
  path_.clear();
}

}  // namespace tf
