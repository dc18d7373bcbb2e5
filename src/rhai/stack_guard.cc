#include "rhai/stack_guard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace tf::rhai {
namespace {

// The lowest address the stack may grow to before the guard trips: the
// stack's end plus a reserve of a quarter of its size, at most 1 MiB, so
// code between two checks always has room.
uintptr_t compute_limit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || addr == nullptr) return 0;
  size_t reserve = std::min<size_t>(size / 4, size_t{1} << 20);
  return reinterpret_cast<uintptr_t>(addr) + reserve;
}

}  // namespace

uintptr_t stack_limit() {
  thread_local const uintptr_t limit = compute_limit();
  return limit;
}

bool stack_exhausted() {
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here < stack_limit();
}

}  // namespace tf::rhai
