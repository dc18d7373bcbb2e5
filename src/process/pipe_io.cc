#include "process/pipe_io.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace tf {
namespace {

// Largest single read or write: a pipe's default capacity.
constexpr size_t kChunk = 64 * 1024;
// Buffers below this grow as strings do; above it they are given their
// whole bound.
constexpr size_t kReserveFrom = 1 << 20;

// Blocks SIGPIPE in this thread while writing, then discards a SIGPIPE that
// the write raised, so a child that stops reading cannot kill the host.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
};

}  // namespace

PipeState read_pipe(UniqueFd& pipe, std::string& buffer, size_t limit) {
  if (!pipe) return PipeState::kClosed;
  char chunk[kChunk];
  for (;;) {
    if (buffer.size() > limit) return PipeState::kOverLimit;
    const ssize_t n = read(pipe.get(), chunk, sizeof chunk);
    if (n > 0) {
      // A large output gets its whole bound reserved at once: untouched
      // pages cost no memory, and the buffer is never copied while growing,
      // so the host's peak stays near the bound instead of twice it.
      if (buffer.size() + static_cast<size_t>(n) > buffer.capacity() && buffer.size() >= kReserveFrom &&
          limit < std::numeric_limits<size_t>::max() - kChunk) {
        buffer.reserve(limit + kChunk);
      }
      buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeState::kOpen;
    pipe.reset();  // end of file, or an error that ends the reading
    return PipeState::kClosed;
  }
}

PipeState read_pipe_truncating(UniqueFd& pipe, std::string& buffer, size_t limit) {
  if (!pipe) return PipeState::kClosed;
  char chunk[kChunk];
  for (;;) {
    const ssize_t n = read(pipe.get(), chunk, sizeof chunk);
    if (n > 0) {
      if (buffer.size() < limit) buffer.append(chunk, std::min(static_cast<size_t>(n), limit - buffer.size()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeState::kOpen;
    pipe.reset();
    return PipeState::kClosed;
  }
}

bool write_pipe(UniqueFd& pipe, std::string_view data, size_t* written) {
  if (!pipe) return false;
  SigpipeGuard guard;
  while (*written < data.size()) {
    const size_t len = std::min(kChunk, data.size() - *written);
    const ssize_t n = write(pipe.get(), data.data() + *written, len);
    if (n > 0) {
      *written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    pipe.reset();  // the child is not reading any more
    return false;
  }
  pipe.reset();
  return false;
}

}  // namespace tf
