// DiscoveryError: why discovery gave up on its inputs. Its text is part of
// the interface (the Python entry points raise it as is), so each kind has
// one fixed form.
#pragma once

#include <filesystem>
#include <string>

namespace tf {

class DiscoveryError {
 public:
  enum class Kind {
    kNotADirectory,  ///< a directory to scan is missing or not a directory
    kIo,             ///< a directory to scan could not be listed
    kCollision,      ///< two sources of a non-flat layout give one student id
  };

  static DiscoveryError not_a_directory(std::filesystem::path dir);
  static DiscoveryError io(std::filesystem::path dir, int errnum);
  /// `first` and `second` are the two submissions (folders or files).
  static DiscoveryError collision(std::string id, std::filesystem::path first, std::filesystem::path second);

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  /// errno of a kIo error; 0 for kNotADirectory.
  int os_error() const { return errnum_; }

  /// "not a directory: {path}", "IO error reading {path}: {os error}" or
  /// "two submissions give the student id {id}: {first} and {second}".
  std::string text() const;

 private:
  DiscoveryError(Kind kind, std::filesystem::path dir, int errnum)
      : kind_(kind), path_(std::move(dir)), errnum_(errnum) {}

  Kind kind_;
  std::filesystem::path path_;
  int errnum_;
  // kCollision only.
  std::string id_;
  std::filesystem::path second_;
};

}  // namespace tf
