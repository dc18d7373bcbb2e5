// Writing every byte of a text to a descriptor, retrying short writes and
// interruptions; and the host's diagnostic lines on standard error.
#pragma once

#include <string_view>

namespace tf {

/// Writes all of `data` to `fd`; false when a write fails for good.
bool write_all(int fd, std::string_view data);

/// Writes one whole diagnostic line to the host's standard error in as few
/// writes as the system allows, so it does not interleave with other output.
void write_diagnostic(std::string_view line);

}  // namespace tf
