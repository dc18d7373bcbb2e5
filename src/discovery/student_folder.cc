#include "discovery/student_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/text.h"
#include "discovery/archive_extractor.h"
#include "discovery/directory_listing.h"
#include "discovery/submission_discovery.h"
#include "discovery/submission_link.h"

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
          warnings_.push_back("Skipping " + path_text(path) + ": nested more than " +
                              std::to_string(kMaxFolderDepth) + " folders deep");
          continue;
        }
        if (auto error = walk(path, depth + 1)) return error;
      } else if (is_plain_file(path)) {
        StudentFolderFiles found = files_of_export_file(dir, name);
        for (StudentFile& file : found.files) take(std::move(file));
        notes_.insert(notes_.end(), found.notes.begin(), found.notes.end());
        warnings_.insert(warnings_.end(), found.warnings.begin(), found.warnings.end());
      } else if (lstat_is(path, S_IFLNK)) {
        take_link(path);
      }
    }
    return std::nullopt;
  }

  StudentFolderFiles result() && { return {std::move(files_), std::move(notes_), std::move(warnings_)}; }

 private:
  // A link is taken as the source file it leads to inside the student's
  // folder; a link to anything else is refused and the student told.
  void take_link(const std::filesystem::path& path) {
    const std::filesystem::path relative = path.lexically_relative(folder_);
    if (!submission_language(path.filename().native()) && !has_zip_extension(path.filename().native())) return;
    LinkResolution resolved = resolve_beneath(folder_, relative);
    if (resolved.kind == LinkResolution::Kind::kInside) {
      if (auto language = submission_language(resolved.target.filename().native())) {
        take(StudentFile{folder_ / resolved.target, std::move(*language)});
        return;
      }
      resolved.kind = LinkResolution::Kind::kNoFile;
    }
    const std::string sentence = refused_link_sentence(path_text(relative), resolved.kind);
    warnings_.push_back(path_text(folder_) + ": " + sentence);
    notes_.push_back(sentence);
  }

  void take(StudentFile file) {
    if (stopped_) return;
    if (files_.size() == kMaxStudentFiles) {
      warnings_.push_back(path_text(folder_) + " holds more than " + std::to_string(kMaxStudentFiles) +
                          " source files; the rest are left out");
      stopped_ = true;
      return;
    }
    files_.push_back(std::move(file));
  }

  std::filesystem::path folder_;
  std::vector<StudentFile> files_;
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;
  bool stopped_ = false;
};

}  // namespace

bool is_export_junk(std::string_view name) {
  return name.starts_with('.') || std::find(kJunkNames.begin(), kJunkNames.end(), name) != kJunkNames.end();
}

bool is_plain_directory(const std::filesystem::path& path) { return lstat_is(path, S_IFDIR); }

bool is_plain_file(const std::filesystem::path& path) { return lstat_is(path, S_IFREG); }

StudentFolderFiles files_of_export_file(const std::filesystem::path& dir, std::string_view name) {
  if (has_zip_extension(name)) {
    ArchiveUnpacking unpacked = unpack_archive(dir, name);
    StudentFolderFiles result{{}, std::move(unpacked.notes), std::move(unpacked.warnings)};
    if (!unpacked.directory) return result;
    // The extractor writes only regular files with safe names, flat.
    const DirectoryListing listing = list_directory(*unpacked.directory);
    for (const std::string& entry : listing.names) {
      std::optional<std::string> language = submission_language(entry);
      if (language && is_plain_file(*unpacked.directory / entry)) {
        result.files.push_back({*unpacked.directory / entry, std::move(*language)});
      }
    }
    return result;
  }
  std::optional<std::string> language = submission_language(name);
  if (!language) return {};
  return {{StudentFile{dir / name, std::move(*language)}}, {}, {}};
}

Expected<StudentFolderFiles, DiscoveryError> collect_student_files(const std::filesystem::path& folder) {
  FolderWalk walk(folder);
  if (auto error = walk.walk(folder, 0)) return unexpected(std::move(*error));
  StudentFolderFiles found = std::move(walk).result();
  std::stable_sort(found.files.begin(), found.files.end(),
                   [](const StudentFile& a, const StudentFile& b) { return a.path < b.path; });
  // A link and the file it leads to are one file.
  found.files.erase(std::unique(found.files.begin(), found.files.end()), found.files.end());
  return found;
}

}  // namespace tf
