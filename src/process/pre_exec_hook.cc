#include "process/pre_exec_hook.h"

#include <unistd.h>

namespace tf {

void PreExecHook::join() const noexcept {
  for (int fd : cgroup_fds_) {
    // "0" names the writing process; a failure leaves the child where it is.
    if (fd >= 0) (void)!write(fd, "0", 1);
  }
}

void PreExecHook::limit() const noexcept {
  for (int i = 0; i < count_; ++i) {
    const rlimit lim{settings_[i].value, settings_[i].value};
    // A failure is ignored on purpose: the child runs with the limits that
    // could be set.
    (void)setrlimit(static_cast<__rlimit_resource>(settings_[i].resource), &lim);
  }
}

PreExecHook apply_sandbox(const SandboxLimits& limits) {
  PreExecHook hook;
  hook.settings_ = {{
      {RLIMIT_CPU, static_cast<rlim_t>(limits.cpu_secs)},
      {RLIMIT_FSIZE, static_cast<rlim_t>(limits.file_size_bytes)},
      {RLIMIT_NOFILE, static_cast<rlim_t>(limits.open_files)},
      {RLIMIT_NPROC, static_cast<rlim_t>(limits.processes)},
      {RLIMIT_DATA, static_cast<rlim_t>(limits.data_bytes)},
  }};
  hook.count_ = limits.data_bytes != 0 ? 5 : 4;
  return hook;
}

}  // namespace tf
