#include "process/jail_init_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace tf {

// Generated from jail_init.c at build time.
extern const unsigned char kJailInitProgram[];
extern const size_t kJailInitProgramSize;

namespace {

int make_init_file() {
  UniqueFd fd(memfd_create("tallyforge-init", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(kJailInitProgram), kJailInitProgramSize);
  if (!write_all(fd.get(), bytes)) return -1;
  // Sealed: nothing can change what every jail runs as its first process.
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return -1;
  return fd.release();
}

}  // namespace

int jail_init_descriptor() {
  static const int fd = make_init_file();
  return fd;
}

}  // namespace tf
