// StagedSubmission: one student's work copied into a temporary folder that
// discovery reads as that student's, whatever the files are called. Used
// where files do not start with a student id: the one submission of a
// Gradescope container and a teacher's reference solution.
//
// The copies sit in <tmp>/.tallyforge_extracted/<id>/, a folder discovery
// treats like an unpacked archive: every file in it belongs to <id> and
// keeps its own name, so the file lookup of a run sees the names the
// student chose. A symbolic link is copied as the file it leads to when
// that file is inside the submission, under the link's name; a link that
// leads out of the submission (or to no file) is not copied, and notes()
// says so. The folder is removed when the object is destroyed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"

namespace tf {

class StagedSubmission {
 public:
  /// Most files copied from one submission: a student's upload is a few
  /// files, and the bound keeps a stray home folder from being copied.
  static constexpr size_t kMaxFiles = 200;

  /// Copies `source` (one file, or the source files of a folder and its
  /// subfolders, hidden entries skipped, the first of equal names kept).
  static Expected<StagedSubmission> create(const std::filesystem::path& source, const std::string& student_id);

  StagedSubmission(StagedSubmission&& other) noexcept;
  StagedSubmission& operator=(StagedSubmission&&) = delete;
  StagedSubmission(const StagedSubmission&) = delete;
  ~StagedSubmission();

  /// The folder to hand to a run as a submission directory.
  const std::filesystem::path& directory() const { return directory_; }
  size_t file_count() const { return file_count_; }
  /// One sentence per link refused, for the student's page.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  StagedSubmission(std::filesystem::path root, std::filesystem::path directory)
      : root_(std::move(root)), directory_(std::move(directory)) {}

  std::filesystem::path root_;
  std::filesystem::path directory_;
  size_t file_count_ = 0;
  std::vector<std::string> notes_;
};

}  // namespace tf
