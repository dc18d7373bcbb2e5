// PreExecHook: what the spawner runs in a student's child between fork and
// exec. It first moves the child into its control groups, when the caller
// gave it their "cgroup.procs" descriptors (join_cgroups: the sandbox's
// ChildCgroup), then sets five POSIX resource limits (`apply_sandbox` turns
// SandboxLimits into a hook). It calls nothing but write and setrlimit, so
// it is async-signal-safe and may run in a vfork-style child that shares
// the parent's memory.
#pragma once

#include <sys/resource.h>

#include <array>
#include <cstdint>

namespace tf {

/// The limits, in the order CPU seconds, file size in bytes, open files,
/// processes, data bytes (0: no data limit).
struct SandboxLimits {
  uint64_t cpu_secs;
  uint64_t file_size_bytes;
  uint64_t open_files;
  uint64_t processes;
  uint64_t data_bytes = 0;
};

/// What runs in the child after fork and before exec. Owns its values.
class PreExecHook {
 public:
  PreExecHook() = default;

  /// join() then limit().
  void run() const noexcept {
    join();
    limit();
  }
  /// Moves the child into its cgroups (see join_cgroups).
  void join() const noexcept;
  /// Applies each limit with soft = hard. A limit that cannot be set is
  /// skipped and the next one is still applied; the hook never prevents
  /// the exec.
  void limit() const noexcept;

  bool empty() const { return count_ == 0; }

  /// Also moves the child into the cgroups whose "cgroup.procs" files are
  /// open as these descriptors (-1: none), by writing "0" to each. The
  /// descriptors must stay open until the child has started.
  void join_cgroups(int first_procs_fd, int second_procs_fd) {
    cgroup_fds_[0] = first_procs_fd;
    cgroup_fds_[1] = second_procs_fd;
  }

 private:
  friend PreExecHook apply_sandbox(const SandboxLimits& limits);
  struct Setting {
    int resource;
    rlim_t value;
  };
  std::array<Setting, 5> settings_{};
  int count_ = 0;
  int cgroup_fds_[2] = {-1, -1};
};

/// The hook that applies RLIMIT_CPU, RLIMIT_FSIZE, RLIMIT_NOFILE,
/// RLIMIT_NPROC and, when given, RLIMIT_DATA, in that order.
PreExecHook apply_sandbox(const SandboxLimits& limits);

}  // namespace tf
