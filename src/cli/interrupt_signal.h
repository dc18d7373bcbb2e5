// InterruptSignal: Ctrl-C (SIGINT) and SIGTERM during a run. While one
// lives, both signals only set a flag; grading runs poll `raised()` and
// stop, killing every child, and the program then exits with 128 + the
// signal number (130 for Ctrl-C). The previous handlers come back when it
// is destroyed.
//
// Thread safety: the handler is async-signal-safe (one atomic store);
// raised() may be called from any thread. One instance at a time.
#pragma once

#include <csignal>

namespace tf {

class InterruptSignal {
 public:
  InterruptSignal();
  ~InterruptSignal();
  InterruptSignal(const InterruptSignal&) = delete;
  InterruptSignal& operator=(const InterruptSignal&) = delete;

  bool raised() const;
  /// 128 + the signal received (130 for SIGINT); 0 when none was.
  int exit_status() const;

 private:
  struct sigaction old_int_;
  struct sigaction old_term_;
};

}  // namespace tf
