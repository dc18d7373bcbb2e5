// ScratchDirectory: a fresh private directory under the system's temporary
// directory, the working directory of one student's children, removed with
// everything in it when the object is destroyed. Whatever a student's code
// writes with a relative path lands here, away from the teacher's working
// directory and from every other student.
//
// Removal never follows a symbolic link the student left behind, and gives
// back the owner's rights to directories the student locked (chmod 000)
// before it empties them.
//
// Thread safety: one owner; distinct objects may be used from any thread.
#pragma once

#include <string>

#include "base/expected.h"

namespace tf {

class ScratchDirectory {
 public:
  /// Creates "tallyforge-XXXXXX" (mode 0700) in the temporary directory;
  /// the error is the system's description.
  static Expected<ScratchDirectory> create();

  ScratchDirectory(ScratchDirectory&& other) noexcept;
  ScratchDirectory& operator=(ScratchDirectory&& other) noexcept;
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::string& path() const { return path_; }

 private:
  explicit ScratchDirectory(std::string path) : path_(std::move(path)) {}
  void remove();

  std::string path_;
};

}  // namespace tf
