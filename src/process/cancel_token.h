// CancelToken: a latch that stops every run watching it. Once cancel() has
// been called, each poll loop that watches the token wakes at once, kills and
// reaps its child and returns kCancelled, and runs started later return
// kCancelled without starting a child. Meant for an interrupt (Ctrl-C)
// during a grading run: one token shared by all workers.
//
// Thread safety: cancel() may be called from any thread and from a signal
// handler (it is one atomic store and one write to an eventfd); the other
// members may be called concurrently from any thread.
#pragma once

#include <atomic>

#include "base/unique_fd.h"

namespace tf {

class CancelToken {
 public:
  CancelToken();
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  /// Async-signal-safe. Further calls do nothing.
  void cancel() noexcept;
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
  /// Readable (POLLIN) from the moment cancel() is called; never reset.
  int fd() const { return event_.get(); }

 private:
  std::atomic<bool> cancelled_{false};
  UniqueFd event_;
};

}  // namespace tf
