// Reading a whole file as UTF-8 text, with the error texts shown to
// teachers: an OS error as "description (os error N)", content that is not
// UTF-8 as "stream did not contain valid UTF-8".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/expected.h"

namespace tf {

Expected<std::string> read_utf8_file(const std::filesystem::path& path);

/// Reads a file that someone else controls (a student's): only a regular
/// file is read, a final symbolic link is not followed, a FIFO or device is
/// never opened for blocking reads, and a file larger than `max_bytes` is
/// refused, so a hostile file can neither hang nor exhaust the host.
Expected<std::string> read_untrusted_utf8_file(const std::filesystem::path& path, size_t max_bytes);

}  // namespace tf
