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
    NotADirectory,  ///< a directory to scan is missing or not a directory
    Io,             ///< a directory to scan could not be listed
  };

  static DiscoveryError not_a_directory(std::filesystem::path dir);
  static DiscoveryError io(std::filesystem::path dir, int errnum);

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  /// errno of an Io error; 0 for NotADirectory.
  int os_error() const { return errnum_; }

  /// "not a directory: {path}" or "IO error reading {path}: {os error}".
  std::string text() const;

 private:
  DiscoveryError(Kind kind, std::filesystem::path dir, int errnum)
      : kind_(kind), path_(std::move(dir)), errnum_(errnum) {}

  Kind kind_;
  std::filesystem::path path_;
  int errnum_;
};

}  // namespace tf
