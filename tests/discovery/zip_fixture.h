// Fixtures for the discovery tests: scratch directories, archives built in
// the test (through libzip for realistic ones, byte by byte for the lying
// and malformed ones libzip refuses to write), returned warnings as the
// lines a caller prints, the capture of file descriptor 2
// (stderr_capture.h) to show discovery prints nothing itself, and a way to
// make permissions bind even when the tests run as root.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "discovery/student_file.h"
#include "stderr_capture.h"

namespace tf {
/// Shows a file as its path and language when an expectation fails.
inline void PrintTo(const StudentFile& file, std::ostream* out) { *out << file.path << " (" << file.language << ")"; }
}  // namespace tf

namespace tf::testing {

namespace fs = std::filesystem;

/// Warnings as the command line prints them: "[WARN] " and a line each.
inline std::string warning_lines(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& warning : warnings) text += "[WARN] " + warning + "\n";
  return text;
}

/// A fresh directory removed with everything in it at the end of the test,
/// permissions restored first so that a read-only fixture goes too.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tf-discovery-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    ::chmod(path_.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.native());
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Every file, link and directory below `root` (links not followed), as
/// sorted relative paths.
inline std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    found.push_back(entry.path().lexically_relative(root).native());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// ---- archives through libzip ----------------------------------------------

struct ZipItem {
  std::string name;
  std::string content;
  int method = ZIP_CM_DEFLATE;
  /// When set, the entry is encrypted with AES-256 under this password.
  std::optional<std::string> password;
  /// Stored as a Unix symbolic link whose target is `content`, the way
  /// `zip --symlinks` stores one.
  bool link = false;
};

/// Writes a well-formed archive with libzip (deflate at its fastest level
/// unless an item asks otherwise).
inline void write_zip(const fs::path& file, const std::vector<ZipItem>& items) {
  fs::create_directories(file.parent_path());
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) throw std::runtime_error("zip_open failed");
  for (const ZipItem& item : items) {
    zip_source_t* source = zip_source_buffer(zip, item.content.data(), item.content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, item.name.c_str(), source, 0);
    if (index < 0) throw std::runtime_error("zip_file_add failed: " + item.name);
    zip_set_file_compression(zip, index, item.method, 1);
    if (item.password) zip_file_set_encryption(zip, index, ZIP_EM_AES_256, item.password->c_str());
    if (item.link) zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
}

// ---- archives byte by byte ------------------------------------------------

inline uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

/// A raw deflate stream made of stored blocks: valid method-8 data that any
/// inflater expands back to `data`.
inline std::string deflate_stored(const std::string& data) {
  std::string out;
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - pos, 0xFFFF);
    const bool last = pos + n == data.size();
    out += static_cast<char>(last ? 1 : 0);
    const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    out += {static_cast<char>(len & 0xFF), static_cast<char>(len >> 8),
            static_cast<char>(nlen & 0xFF), static_cast<char>(nlen >> 8)};
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  return out;
}

struct RawEntry {
  std::string name;     ///< stored bytes, NUL and all
  std::string content;  ///< uncompressed content
  uint16_t method = 0;  ///< 0 stored, 8 deflate (written as stored blocks)
  /// The uncompressed size the headers claim; the true size when absent.
  std::optional<uint64_t> declared_size;
};

class ByteWriter {
 public:
  void u16(uint64_t v) { put(v, 2); }
  void u32(uint64_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void bytes(const std::string& s) { out_ += s; }
  size_t size() const { return out_.size(); }
  std::string take() { return std::move(out_); }

 private:
  void put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string out_;
};

/// A zip archive written field by field, in the classic layout or with
/// every size and offset moved to the 64-bit extensions.
inline std::string build_zip(const std::vector<RawEntry>& entries, bool zip64 = false) {
  ByteWriter file, directory;
  const uint16_t version = zip64 ? 45 : 20;
  for (const RawEntry& e : entries) {
    const std::string data = e.method == 8 ? deflate_stored(e.content) : e.content;
    const uint64_t declared = e.declared_size.value_or(e.content.size());
    const uint32_t crc = crc32(e.content);
    const uint64_t offset = file.size();

    file.u32(0x04034b50);
    file.u16(version);
    file.u16(0);
    file.u16(e.method);
    file.u32(0);  // time and date
    file.u32(crc);
    file.u32(zip64 ? 0xFFFFFFFF : data.size());
    file.u32(zip64 ? 0xFFFFFFFF : declared);
    file.u16(e.name.size());
    file.u16(zip64 ? 20 : 0);
    file.bytes(e.name);
    if (zip64) {
      file.u16(0x0001);
      file.u16(16);
      file.u64(declared);
      file.u64(data.size());
    }
    file.bytes(data);

    directory.u32(0x02014b50);
    directory.u16(version);
    directory.u16(version);
    directory.u16(0);
    directory.u16(e.method);
    directory.u32(0);
    directory.u32(crc);
    directory.u32(zip64 ? 0xFFFFFFFF : data.size());
    directory.u32(zip64 ? 0xFFFFFFFF : declared);
    directory.u16(e.name.size());
    directory.u16(zip64 ? 28 : 0);
    directory.u16(0);  // comment
    directory.u16(0);  // disk
    directory.u16(0);  // internal attributes
    directory.u32(0);  // external attributes
    directory.u32(zip64 ? 0xFFFFFFFF : offset);
    directory.bytes(e.name);
    if (zip64) {
      directory.u16(0x0001);
      directory.u16(24);
      directory.u64(declared);
      directory.u64(data.size());
      directory.u64(offset);
    }
  }
  const uint64_t directory_offset = file.size();
  const std::string directory_bytes = directory.take();
  file.bytes(directory_bytes);
  if (zip64) {
    const uint64_t zip64_end = file.size();
    file.u32(0x06064b50);
    file.u64(44);
    file.u16(45);
    file.u16(45);
    file.u32(0);
    file.u32(0);
    file.u64(entries.size());
    file.u64(entries.size());
    file.u64(directory_bytes.size());
    file.u64(directory_offset);
    file.u32(0x07064b50);
    file.u32(0);
    file.u64(zip64_end);
    file.u32(1);
  }
  file.u32(0x06054b50);
  file.u16(0);
  file.u16(0);
  file.u16(zip64 ? 0xFFFF : entries.size());
  file.u16(zip64 ? 0xFFFF : entries.size());
  file.u32(zip64 ? 0xFFFFFFFF : directory_bytes.size());
  file.u32(zip64 ? 0xFFFFFFFF : directory_offset);
  file.u16(0);
  return file.take();
}

/// Rewrites the declared uncompressed size of the only entry of a classic
/// archive without a comment, in its local header and its central
/// directory record, leaving the data as it is.
inline std::string with_declared_size(std::string zip, uint32_t size) {
  auto read32 = [&](size_t pos) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[pos + i]);
    return v;
  };
  auto write32 = [&](size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[pos + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const size_t end = zip.size() - 22;
  if (read32(0) != 0x04034b50 || read32(end) != 0x06054b50)
    throw std::runtime_error("unexpected layout");
  const size_t directory = read32(end + 16);
  write32(22, size);
  write32(directory + 24, size);
  return zip;
}

// ---- process state --------------------------------------------------------

/// Makes file permissions bind for this thread while it lives: drops the
/// capabilities that let root read and write regardless of them. Without
/// them (the tests run as an ordinary user) it does nothing.
class PermissionsBind {
 public:
  PermissionsBind() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionsBind() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  /// False when running as root and the capabilities could not be dropped.
  bool binds() const { return dropped_ || ::geteuid() != 0; }

  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool dropped_ = false;
};

}  // namespace tf::testing
