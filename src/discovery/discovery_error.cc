#include "discovery/discovery_error.h"

#include "base/text.h"

namespace tf {

DiscoveryError DiscoveryError::not_a_directory(std::filesystem::path dir) {
  return DiscoveryError(Kind::NotADirectory, std::move(dir), 0);
}

DiscoveryError DiscoveryError::io(std::filesystem::path dir, int errnum) {
  return DiscoveryError(Kind::Io, std::move(dir), errnum);
}

std::string DiscoveryError::text() const {
  switch (kind_) {
    case Kind::NotADirectory:
      return "not a directory: " + path_text(path_);
    case Kind::Io:
      return "IO error reading " + path_text(path_) + ": " + os_error_text(errnum_);
  }
  return {};
}

}  // namespace tf
