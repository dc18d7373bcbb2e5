// HarnessPrograms: the harness texts compiled once per grading run, by the
// interpreter that runs them, into bytecode files in a private directory.
// A child then starts with `python -I -B <file> <args>` instead of
// `python -I -B -c <text> <args>`: the same code with the same line
// numbers (its file name stays "<string>"), without compiling some twenty
// kilobytes of Python at every start, which costs several milliseconds.
//
// The files are written read-only by the host before any student code
// runs; jailed children see them through a read-only bind of the
// directory. When compiling fails (an odd interpreter), callers keep the
// "-c" form.
//
// Thread safety: read-only once compiled; shared between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "sandbox/scratch_directory.h"

namespace tf {

class HarnessPrograms {
 public:
  /// Compiles the single-call, chain and whole-program harness texts and
  /// the warm and shared servers' texts with `python_path` (one
  /// interpreter start). The error says what failed.
  static Expected<std::shared_ptr<const HarnessPrograms>> compile(const std::string& python_path);

  /// The compiled file of `text`, or null when it has none.
  const std::string* file_of(std::string_view text) const;
  /// The file of `text` split for a warm interpreter (the code of every
  /// statement but the last and the code of the last, marshalled together
  /// after the interpreter's magic number), or null when it has none.
  const std::string* split_file_of(std::string_view text) const;
  /// The text compiled into `path`, or null when `path` is none of ours.
  const std::string* text_of(std::string_view path) const;
  /// The directory holding the files.
  const std::string& dir() const { return dir_.path(); }

 private:
  explicit HarnessPrograms(ScratchDirectory dir) : dir_(std::move(dir)) {}

  // The files of one harness text.
  struct Files {
    const std::string* text;
    std::string compiled;
    std::string split;
  };
  const Files* files_of(std::string_view text) const;

  ScratchDirectory dir_;
  std::vector<Files> files_;
};

}  // namespace tf
