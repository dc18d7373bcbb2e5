// Student folders: collecting the submission files of a folder that belongs
// to one student (a "folders" class, a Moodle or Gradescope submission
// folder, a GitHub Classroom repository). Files are taken at any depth;
// hidden entries (".git", ".DS_Store", "._x" resource forks, the
// extraction root) and platform junk ("__MACOSX", "Thumbs.db", ...) are
// passed over. A symbolic link to a file inside the folder is taken as that
// file; any other link (leading out of the folder, dangling, to a folder)
// is refused with a note, so nothing outside the folder is ever read. Zip archives met on the way are unpacked with the defensive
// extractor (archive_extractor.h) and their files belong to the folder's
// student.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "discovery/discovery_error.h"
#include "discovery/student_file.h"

namespace tf {

/// Deepest folder nesting entered below a student's folder: real projects
/// nest a few levels; a hostile tree cannot make the walk recurse without
/// bound.
inline constexpr int kMaxFolderDepth = 16;
/// Most files taken from one student's folder: a committed virtual
/// environment or copied library would otherwise hand thousands of files
/// to the file lookup of every case.
inline constexpr size_t kMaxStudentFiles = 500;

/// True for a name that is never a student's work: hidden names and the
/// folders and files that operating systems and archivers add.
bool is_export_junk(std::string_view name);

/// True when `path` itself (not what a link leads to) is a directory.
bool is_plain_directory(const std::filesystem::path& path);

/// True when `path` itself (not what a link leads to) is a regular file.
bool is_plain_file(const std::filesystem::path& path);

/// What a student's folder or export file holds: the submission files,
/// what the student should be told about the rest (refused links, archives
/// that could not be read), and what the teacher should be told (the same,
/// and what a limit left out), one sentence each.
struct StudentFolderFiles {
  std::vector<StudentFile> files;
  std::vector<std::string> notes;
  std::vector<std::string> warnings;
};

/// The submission files below `folder`, sorted by path. A directory that
/// cannot be listed is a kIo error; the depth and file limits end the walk
/// with a warning; each refused link has a warning and a note.
Expected<StudentFolderFiles, DiscoveryError> collect_student_files(const std::filesystem::path& folder);

/// The submission files of one regular file of an export: the file itself
/// when its language is known, or the files unpacked from it when it is a
/// zip archive.
StudentFolderFiles files_of_export_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace tf
