#include "process/cancel_token.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tf {

CancelToken::CancelToken() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CancelToken::cancel() noexcept {
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  // The counter is never read back, so the eventfd stays readable and
  // wakes every poller, present and future.
  const uint64_t one = 1;
  (void)!write(event_.get(), &one, sizeof one);
}

}  // namespace tf
