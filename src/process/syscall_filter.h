// SyscallFilter: the seccomp filter of every jailed child. Installed between
// clone and exec, after the jail has been built (the jail's own setup needs
// several of the calls it refuses), it stays with the child's program and
// everything that program starts. It refuses what no exercise needs and
// what would let student code leave or widen its jail, or leave something
// behind for the next case of a warm interpreter:
//
//   - new namespaces: clone with a CLONE_NEW* flag, unshare, setns (clone3
//     cannot be filtered by its flags, which it reads from memory, so it
//     answers ENOSYS, and the C library falls back to clone);
//   - mounts: mount, umount2, pivot_root, chroot and the new mount API;
//   - keyrings, System V IPC objects and POSIX message queues, which would
//     outlive a case in a warm interpreter;
//   - reaching other processes: ptrace, process_vm_readv/writev,
//     pidfd_getfd;
//   - the kernel's own: bpf, perf_event_open, userfaultfd, module loading,
//     reboot, kexec, swap, process accounting, setting the clocks.
//
// A refused call fails with EPERM (clone3: ENOSYS), so student code sees an
// ordinary error; every other call is allowed. Calls of another
// architecture's table (32-bit calls on x86-64) end the process.
//
// The filter is compiled once per process with libseccomp; installing it
// is a single system call on memory built beforehand, so it is safe in a
// vfork-style child that shares the parent's memory. The kernel accepts it
// from a process without privileges only once no_new_privs is set.
//
// Thread safety: student_syscall_filter() builds the filter once, on first
// use, whichever thread gets there first; afterwards it is only read.
#pragma once

#include <linux/filter.h>

#include <string>
#include <vector>

#include "base/expected.h"

namespace tf {

class SyscallFilter {
 public:
  /// Installs the filter on the calling thread. Returns 0 or the error
  /// number. Async-signal-safe.
  int install() const noexcept;

 private:
  friend Expected<const SyscallFilter*> student_syscall_filter();
  std::vector<sock_filter> program_;
  sock_fprog header_{};
};

/// The filter of student code, or why it cannot be made.
Expected<const SyscallFilter*> student_syscall_filter();

}  // namespace tf
