/*
 * Collects a directory's entry names in one pass and keeps failures as errno values beside
 * whatever was read. The type tests go through stat, so a dangling link counts as neither a
 * directory nor a regular file.
 */
#include "discovery/directory_listing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/unique_dir.h"

namespace tf {
namespace {

bool leads_to(const std::filesystem::path& p, mode_t type) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

DirectoryListing list_directory(const std::filesystem::path& dir) {
  DirectoryListing listing;
  UniqueDir handle(::opendir(dir.c_str()));
  if (!handle) {
    listing.open_error = errno;
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end, so a
    // stale value would look like an error.
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) {
      listing.read_error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    listing.names.emplace_back(entry->d_name);
  }
  return listing;
}

bool leads_to_directory(const std::filesystem::path& p) { return leads_to(p, S_IFDIR); }

bool leads_to_regular_file(const std::filesystem::path& p) { return leads_to(p, S_IFREG); }

}  // namespace tf
