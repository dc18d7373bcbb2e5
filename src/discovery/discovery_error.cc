#include "discovery/discovery_error.h"

#include "base/text.h"

namespace tf {

DiscoveryError DiscoveryError::not_a_directory(std::filesystem::path dir) {
  return DiscoveryError(Kind::kNotADirectory, std::move(dir), 0);
}

DiscoveryError DiscoveryError::io(std::filesystem::path dir, int errnum) {
  return DiscoveryError(Kind::kIo, std::move(dir), errnum);
}

DiscoveryError DiscoveryError::collision(std::string id, std::filesystem::path first,
                                         std::filesystem::path second) {
  DiscoveryError error(Kind::kCollision, std::move(first), 0);
  error.id_ = std::move(id);
  error.second_ = std::move(second);
  return error;
}

std::string DiscoveryError::text() const {
  switch (kind_) {
    case Kind::kNotADirectory:
      return "not a directory: " + path_text(path_);
    case Kind::kIo:
      return "IO error reading " + path_text(path_) + ": " + os_error_text(errnum_);
    case Kind::kCollision:
      return "two submissions give the student id " + id_ + ": " + path_text(path_) + " and " + path_text(second_);
  }
  return {};
}

}  // namespace tf
