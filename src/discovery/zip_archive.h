// ZipArchive: one zip archive opened read-only through libzip, standard and
// 64-bit layouts alike. It lists entries by index and reads an entry's
// content through a bound: no more than the entry's declared size is ever
// held, and content that turns out longer or shorter than declared (a
// lying header, a zip bomb) is refused. Only stored and deflated entries
// without encryption are read. Not thread-safe; one owner at a time.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"

namespace tf {

/// What the archive's directory says about one entry.
struct ZipEntry {
  /// The stored name as bytes, a NUL byte included when there is one.
  std::string name;
  /// Declared uncompressed size.
  uint64_t size = 0;
  uint16_t method = 0;
  bool encrypted = false;
  /// Stored as a symbolic link by a Unix archiver: the content is the
  /// link's target, not a file.
  bool is_link = false;

  /// Folder entries end in a forward slash or a backslash.
  bool is_directory() const;
};

struct ZipOpenError {
  enum class Kind {
    kCannotOpen,  ///< the file could not be opened at all
    kCorrupt,     ///< the file is not a readable zip archive
  };
  Kind kind;
  /// The operating system's or the zip reader's description.
  std::string message;
};

class ZipArchive {
 public:
  static Expected<ZipArchive, ZipOpenError> open(const std::filesystem::path& file);

  uint64_t entry_count() const;
  /// Nothing when the entry cannot be accessed.
  std::optional<ZipEntry> entry(uint64_t index) const;
  /// The whole decompressed content of an entry, exactly `entry.size`
  /// bytes, or nothing when it cannot be read, is encrypted, uses another
  /// method, declares more than `max_bytes`, or its data does not match the
  /// declared size.
  std::optional<std::string> read(uint64_t index, const ZipEntry& entry, uint64_t max_bytes) const;

 private:
  struct Discard {
    void operator()(zip_t* zip) const { zip_discard(zip); }
  };

  ZipArchive(zip_t* zip, std::vector<std::string> raw_names)
      : zip_(zip), raw_names_(std::move(raw_names)) {}

  std::string stored_name(uint64_t index, const char* libzip_name) const;

  std::unique_ptr<zip_t, Discard> zip_;
  /// Names read from the central directory, one per entry, or empty when
  /// they could not be matched with libzip's view of the archive.
  std::vector<std::string> raw_names_;
};

}  // namespace tf
