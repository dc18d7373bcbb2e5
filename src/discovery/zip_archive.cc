#include "discovery/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "discovery/central_directory.h"
#include "base/unique_fd.h"

namespace tf {
namespace {

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// libzip shows a NUL inside a stored name as a space.
std::string as_libzip_shows(std::string name) {
  std::replace(name.begin(), name.end(), '\0', ' ');
  return name;
}

}  // namespace

bool ZipEntry::is_directory() const { return name.ends_with('/') || name.ends_with('\\'); }

Expected<ZipArchive, ZipOpenError> ZipArchive::open(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return unexpected(ZipOpenError{ZipOpenError::Kind::kCannotOpen, os_error_text(errno)});
  std::vector<std::string> raw_names =
      read_central_directory_names(fd.get()).value_or(std::vector<std::string>{});

  int code = 0;
  zip_t* zip = zip_fdopen(fd.get(), ZIP_RDONLY, &code);
  if (zip == nullptr)
    return unexpected(ZipOpenError{ZipOpenError::Kind::kCorrupt, zip_error_text(code)});
  fd.release();  // libzip owns the descriptor from here on

  if (raw_names.size() != static_cast<uint64_t>(zip_get_num_entries(zip, 0))) raw_names.clear();
  return ZipArchive(zip, std::move(raw_names));
}

uint64_t ZipArchive::entry_count() const {
  const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  return count < 0 ? 0 : static_cast<uint64_t>(count);
}

std::string ZipArchive::stored_name(uint64_t index, const char* libzip_name) const {
  // The raw name is trusted only when it agrees with libzip's, so a
  // central directory that the two readers see differently cannot swap
  // one entry's name for another's.
  if (index < raw_names_.size() && as_libzip_shows(raw_names_[index]) == libzip_name) {
    return raw_names_[index];
  }
  return libzip_name;
}

std::optional<ZipEntry> ZipArchive::entry(uint64_t index) const {
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_.get(), index, ZIP_FL_ENC_RAW, &st) != 0 ||
      (st.valid & kNeeded) != kNeeded) {
    return std::nullopt;
  }
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  const bool is_link = zip_file_get_external_attributes(zip_.get(), index, 0, &opsys, &attributes) == 0 &&
                       opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
  return ZipEntry{stored_name(index, st.name), st.size, st.comp_method,
                  st.encryption_method != ZIP_EM_NONE, is_link};
}

std::optional<std::string> ZipArchive::read(uint64_t index, const ZipEntry& entry,
                                            uint64_t max_bytes) const {
  if (entry.size > max_bytes || entry.encrypted ||
      (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE)) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(zip_.get(), index, 0));
  if (!file) return std::nullopt;

  std::string content(entry.size, '\0');
  uint64_t got = 0;
  while (got < entry.size) {
    const zip_int64_t n = zip_fread(file.get(), content.data() + got, entry.size - got);
    if (n <= 0) return std::nullopt;  // an error, or less data than declared
    got += static_cast<uint64_t>(n);
  }
  // The declared size has been read; the stream must end here. A byte
  // more means the header lied, an error means the data failed its check.
  char probe;
  if (zip_fread(file.get(), &probe, 1) != 0) return std::nullopt;
  return content;
}

}  // namespace tf
