// SpecLoader: reads specification files from disk. `load_spec` reads one
// file and makes its relative `imports` relative to the file's directory,
// and its relative reference solutions, setup scripts and checker scripts
// relative to that directory when they are there (else to the working
// folder, see SpecPath);
// `load_specs_from_dir` loads every *.toml entry of one directory in path
// order, all or nothing. Stateless; touches only the file system.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "spec/test_spec.h"

namespace tf {

/// Why loading failed; `text()` is the message shown to the teacher.
struct SpecError {
  enum class Kind { kIo, kNotADirectory, kToml };
  Kind kind;
  std::filesystem::path path;
  std::string detail;  // the system's error text (kIo) or the reader's (kToml)

  std::string text() const;
};

Expected<TestSpec, SpecError> load_spec(const std::filesystem::path& file_path);

Expected<std::vector<TestSpec>, SpecError> load_specs_from_dir(const std::filesystem::path& dir);

/// The specification files of `dir` in load order: its *.toml entries,
/// sorted by path. The listing `load_specs_from_dir` loads, for tools that
/// need the file of each specification.
Expected<std::vector<std::filesystem::path>, SpecError> spec_files_in_dir(const std::filesystem::path& dir);

}  // namespace tf
