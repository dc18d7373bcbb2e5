/*
 * Locates a zip's central directory by searching the file's tail for the end record, then loads
 * the whole directory and walks its entries to copy out the names. find_directory only reports
 * where the directory claims to lie, so read_central_directory_names must check those bounds
 * before they size a read or a reservation. An entry that fails its checks discards the names
 * gathered so far: callers get the full list or nothing.
 */
#include "discovery/central_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tf {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kEntryFixedSize = 46;
// The end record sits within the last 22 bytes plus a comment of at most
// 65535 bytes.
constexpr size_t kEndSearchWindow = kEndSize + 0xFFFF;

// Decodes a little-endian number from its highest byte down: 50 4b 05 06 gives 0x06054b50. The
// cast stops bytes from 0x80 up from sign-extending over the higher bits. The caller must keep pos
// + bytes within b.
uint64_t le(const std::string& b, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[pos + i]);
  return v;
}

std::optional<std::string> read_at(int fd, uint64_t offset, uint64_t length) {
  std::string buf(length, '\0');
  uint64_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, buf.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file, so a short file fails here instead of returning a buffer padded with
    // NULs.
    if (n <= 0) return std::nullopt;
    got += static_cast<uint64_t>(n);
  }
  return buf;
}

struct DirectoryBounds {
  uint64_t entries;
  uint64_t offset;
  uint64_t size;
};

// Finds the end record (and the 64-bit one when the classic fields
// overflow) and returns where the central directory lies.
std::optional<DirectoryBounds> find_directory(int fd, uint64_t file_size) {
  if (file_size < kEndSize) return std::nullopt;
  const uint64_t window = file_size < kEndSearchWindow ? file_size : kEndSearchWindow;
  const uint64_t window_start = file_size - window;
  const auto tail = read_at(fd, window_start, window);
  if (!tail) return std::nullopt;

  // Runs backward so the match nearest the end of the file wins. The + 1 makes up for the
  // decrement in the condition: a 22-byte tail tests position 0 alone.
  for (size_t pos = tail->size() - kEndSize + 1; pos-- > 0;) {
    if (le(*tail, pos, 4) != kEndSignature) continue;
    // The signature bytes can also turn up inside a comment or other data, so a match counts only
    // if its declared comment fits in the tail.
    if (pos + kEndSize + le(*tail, pos + 20, 2) > tail->size()) continue;
    DirectoryBounds bounds{le(*tail, pos + 10, 2), le(*tail, pos + 16, 4), le(*tail, pos + 12, 4)};
    const bool overflowed =
        bounds.entries == 0xFFFF || bounds.offset == 0xFFFFFFFF || bounds.size == 0xFFFFFFFF;
    if (!overflowed) return bounds;

    const uint64_t end_offset = window_start + pos;
    if (end_offset < kZip64LocatorSize) return std::nullopt;
    const auto locator = read_at(fd, end_offset - kZip64LocatorSize, kZip64LocatorSize);
    if (!locator || le(*locator, 0, 4) != kZip64LocatorSignature) return std::nullopt;
    const uint64_t zip64_offset = le(*locator, 8, 8);
    if (zip64_offset > file_size || file_size - zip64_offset < kZip64EndSize) return std::nullopt;
    const auto zip64 = read_at(fd, zip64_offset, kZip64EndSize);
    if (!zip64 || le(*zip64, 0, 4) != kZip64EndSignature) return std::nullopt;
    return DirectoryBounds{le(*zip64, 32, 8), le(*zip64, 48, 8), le(*zip64, 40, 8)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> read_central_directory_names(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  const auto bounds = find_directory(fd, file_size);
  // Comparing the size with what remains after the offset avoids a 64-bit sum that could wrap. The
  // entry limit keeps the reserve below in proportion to the file: 100 directory bytes allow at
  // most 2 entries.
  if (!bounds || bounds->offset > file_size || bounds->size > file_size - bounds->offset ||
      bounds->entries > bounds->size / kEntryFixedSize) {
    return std::nullopt;
  }
  const auto directory = read_at(fd, bounds->offset, bounds->size);
  if (!directory) return std::nullopt;

  std::vector<std::string> names;
  names.reserve(bounds->entries);
  size_t pos = 0;
  for (uint64_t i = 0; i < bounds->entries; ++i) {
    if (directory->size() - pos < kEntryFixedSize || le(*directory, pos, 4) != kEntrySignature) {
      return std::nullopt;
    }
    const size_t name_length = le(*directory, pos + 28, 2);
    const size_t record_length =
        kEntryFixedSize + name_length + le(*directory, pos + 30, 2) + le(*directory, pos + 32, 2);
    // Keeps pos from passing the directory's end, so the next round's subtraction cannot wrap.
    if (directory->size() - pos < record_length) return std::nullopt;
    names.push_back(directory->substr(pos + kEntryFixedSize, name_length));
    pos += record_length;
  }
  return names;
}

}  // namespace tf
