/*
 * Loads a whole file into a string and refuses it unless the content is valid UTF-8. Both entry
 * points open a descriptor with their own flags and hand it to read_open_file, which owns it from
 * then on and closes it on each way out. A failure comes back as error text, never as partial
 * content.
 */
#include "base/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/text.h"

namespace tf {

namespace {

Expected<std::string> read_open_file(int fd, size_t max_bytes) {
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      int err = errno;  // EISDIR for a directory
      ::close(fd);
      return unexpected(os_error_text(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // Checked after each chunk, so the string passes the limit by at most one 64 KiB read; a file
    // of exactly max_bytes is accepted.
    if (data.size() > max_bytes) {
      ::close(fd);
      return unexpected(os_error_text(EFBIG));
    }
  }
  ::close(fd);
  if (!is_valid_utf8(data)) return unexpected(std::string("stream did not contain valid UTF-8"));
  return data;
}

}  // namespace

Expected<std::string> read_utf8_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unexpected(os_error_text(errno));
  return read_open_file(fd, std::numeric_limits<size_t>::max());
}

Expected<std::string> read_untrusted_utf8_file(const std::filesystem::path& path, size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return unexpected(os_error_text(errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return unexpected(os_error_text(EINVAL));
  }
  return read_open_file(fd, max_bytes);
}

}  // namespace tf
