#include "discovery/student_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/text.h"
#include "base/write_all.h"
#include "discovery/archive_extractor.h"
#include "discovery/directory_listing.h"
#include "discovery/submission_discovery.h"

namespace tf {
namespace {

constexpr std::array<std::string_view, 5> kJunkNames{"__MACOSX", "__pycache__", "Thumbs.db", "desktop.ini",
                                                     "node_modules"};

bool lstat_is(const std::filesystem::path& path, mode_t type) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

class FolderWalk {
 public:
  explicit FolderWalk(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Walks `dir`, `depth` levels below the student's folder.
  std::optional<DiscoveryError> walk(const std::filesystem::path& dir, int depth) {
    const DirectoryListing listing = list_directory(dir);
    if (listing.open_error != 0) return DiscoveryError::io(dir, listing.open_error);
    if (listing.read_error != 0) return DiscoveryError::io(dir, listing.read_error);
    std::vector<std::string> names = listing.names;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (stopped_ || is_export_junk(name)) continue;
      const std::filesystem::path path = dir / name;
      if (is_plain_directory(path)) {
        if (depth + 1 > kMaxFolderDepth) {
          write_diagnostic("[WARN] Skipping " + path_text(path) + ": nested more than " +
                           std::to_string(kMaxFolderDepth) + " folders deep\n");
          continue;
        }
        if (auto error = walk(path, depth + 1)) return error;
      } else if (is_plain_file(path)) {
        for (StudentFile& file : files_of_export_file(dir, name)) take(std::move(file));
      }
    }
    return std::nullopt;
  }

  std::vector<StudentFile> files() && { return std::move(files_); }

 private:
  void take(StudentFile file) {
    if (stopped_) return;
    if (files_.size() == kMaxStudentFiles) {
      write_diagnostic("[WARN] " + path_text(folder_) + " holds more than " + std::to_string(kMaxStudentFiles) +
                       " source files; the rest are left out\n");
      stopped_ = true;
      return;
    }
    files_.push_back(std::move(file));
  }

  std::filesystem::path folder_;
  std::vector<StudentFile> files_;
  bool stopped_ = false;
};

}  // namespace

bool is_export_junk(std::string_view name) {
  return name.starts_with('.') || std::find(kJunkNames.begin(), kJunkNames.end(), name) != kJunkNames.end();
}

bool is_plain_directory(const std::filesystem::path& path) { return lstat_is(path, S_IFDIR); }

bool is_plain_file(const std::filesystem::path& path) { return lstat_is(path, S_IFREG); }

std::vector<StudentFile> files_of_export_file(const std::filesystem::path& dir, std::string_view name) {
  if (has_zip_extension(name)) {
    const std::optional<std::filesystem::path> unpacked = extract_archive(dir, name);
    if (!unpacked) return {};
    // The extractor writes only regular files with safe names, flat.
    std::vector<StudentFile> files;
    const DirectoryListing listing = list_directory(*unpacked);
    for (const std::string& entry : listing.names) {
      std::optional<std::string> language = submission_language(entry);
      if (language && is_plain_file(*unpacked / entry)) files.push_back({*unpacked / entry, std::move(*language)});
    }
    return files;
  }
  std::optional<std::string> language = submission_language(name);
  if (!language) return {};
  return {StudentFile{dir / name, std::move(*language)}};
}

Expected<std::vector<StudentFile>, DiscoveryError> collect_student_files(const std::filesystem::path& folder) {
  FolderWalk walk(folder);
  if (auto error = walk.walk(folder, 0)) return unexpected(std::move(*error));
  std::vector<StudentFile> files = std::move(walk).files();
  std::stable_sort(files.begin(), files.end(),
                   [](const StudentFile& a, const StudentFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace tf
