// Reads the stored names of a zip archive's entries straight from its
// central directory. libzip hands names out as C strings with every NUL
// byte turned into a space, which hides a NUL planted in a name; these raw
// names let the extractor see and reject it. The reader trusts nothing in
// the file: every offset and length is checked against the file's size.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tf {

/// The stored names of the central directory in entry order, read with
/// pread from an open archive. Nothing when the layout is not understood
/// (the caller then falls back to libzip's names).
std::optional<std::vector<std::string>> read_central_directory_names(int fd);

}  // namespace tf
