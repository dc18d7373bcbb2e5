// Writing every byte of a text to a descriptor, retrying short writes and
// interruptions.
#pragma once

#include <string_view>

namespace tf {

/// Writes all of `data` to `fd`; false when a write fails for good.
bool write_all(int fd, std::string_view data);

}  // namespace tf
