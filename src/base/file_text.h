// Reading a whole file as UTF-8 text, with the error texts shown to
// teachers: an OS error as "description (os error N)", content that is not
// UTF-8 as "stream did not contain valid UTF-8".
#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"

namespace tf {

Expected<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace tf
