// UniqueDir: sole owner of one directory stream from opendir, closed when
// the owner goes away. Used for every directory the program lists.
#pragma once

#include <dirent.h>

#include <memory>

namespace tf {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace tf
