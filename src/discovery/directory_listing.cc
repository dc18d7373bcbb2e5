#include "discovery/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tf {
namespace {

bool leads_to(const std::filesystem::path& p, mode_t type) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

DirectoryListing list_directory(const std::filesystem::path& dir) {
  DirectoryListing listing;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) {
    listing.open_error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      listing.read_error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    listing.names.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  return listing;
}

bool leads_to_directory(const std::filesystem::path& p) { return leads_to(p, S_IFDIR); }

bool leads_to_regular_file(const std::filesystem::path& p) { return leads_to(p, S_IFREG); }

}  // namespace tf
