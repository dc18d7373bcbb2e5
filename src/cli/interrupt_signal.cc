/*
 * Keeps the latest signal number in one process-wide atomic: the constructor resets it and
 * installs the handler, the const methods read it, and the destructor restores the saved handlers.
 */
#include "cli/interrupt_signal.h"

#include <atomic>

namespace tf {
namespace {

// The signal number received, 0 for none. Lock-free, so the handler may
// store into it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_signal(int signo) { g_signal.store(signo, std::memory_order_relaxed); }

}  // namespace

InterruptSignal::InterruptSignal() {
  // Cleared before the handlers go in, so a signal arriving right after is kept.
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted restartable system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

InterruptSignal::~InterruptSignal() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

bool InterruptSignal::raised() const { return g_signal.load(std::memory_order_relaxed) != 0; }

int InterruptSignal::exit_status() const {
  const int signo = g_signal.load(std::memory_order_relaxed);
  return signo == 0 ? 0 : 128 + signo;
}

}  // namespace tf
