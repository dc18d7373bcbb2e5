#include "process/syscall_filter.h"

#include <errno.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "base/text.h"
#include "base/unique_fd.h"

namespace tf {
namespace {

// Refused with EPERM whatever their arguments.
constexpr const char* kRefused[] = {
    // Namespaces and mounts.
    "unshare", "setns", "mount", "umount", "umount2", "pivot_root", "chroot", "open_tree", "move_mount", "fsopen",
    "fsconfig", "fsmount", "fspick", "mount_setattr",
    // Keyrings.
    "add_key", "request_key", "keyctl",
    // System V IPC objects and POSIX message queues.
    "msgget", "msgsnd", "msgrcv", "msgctl", "semget", "semop", "semtimedop", "semctl", "shmget", "shmat", "shmdt",
    "shmctl", "ipc", "mq_open", "mq_unlink", "mq_timedsend", "mq_timedreceive", "mq_notify", "mq_getsetattr",
    // Other processes' memory and descriptors.
    "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd",
    // The kernel's own.
    "bpf", "perf_event_open", "userfaultfd", "init_module", "finit_module", "delete_module", "reboot", "kexec_load",
    "kexec_file_load", "swapon", "swapoff", "acct", "settimeofday", "clock_settime", "clock_adjtime", "adjtimex",
    "stime",
};

// The clone flags that make a namespace; CLONE_NEWTIME shares its bit with
// the exit signal in clone's flags and exists for clone3 and unshare only.
constexpr unsigned long kNamespaceFlags[] = {CLONE_NEWUSER, CLONE_NEWNS,  CLONE_NEWPID,   CLONE_NEWNET,
                                             CLONE_NEWIPC,  CLONE_NEWUTS, CLONE_NEWCGROUP};

// Frees a libseccomp context.
struct FilterContext {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  ~FilterContext() {
    if (ctx != nullptr) seccomp_release(ctx);
  }
};

/// Compiles the filter into `program`; the error text, or empty.
std::string compile(std::vector<sock_filter>& program) {
  FilterContext made;
  if (made.ctx == nullptr) return "cannot make a system-call filter";
  auto failed = [](const char* what, int rc) { return std::string(what) + ": " + os_error_text(-rc); };
  // A call of another architecture's table ends the whole process.
  int rc = seccomp_attr_set(made.ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
  if (rc != 0) return failed("seccomp attribute", rc);
  for (const char* name : kRefused) {
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) continue;  // unknown to this architecture
    rc = seccomp_rule_add(made.ctx, SCMP_ACT_ERRNO(EPERM), nr, 0);
    // A call this architecture does not have (a negative pseudo number that
    // libseccomp cannot place) needs no rule.
    if (rc != 0 && !(nr < 0 && rc == -EOPNOTSUPP)) return failed(name, rc);
  }
  for (unsigned long flag : kNamespaceFlags) {
    rc = seccomp_rule_add(made.ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag));
    if (rc != 0) return failed("clone", rc);
  }
  rc = seccomp_rule_add(made.ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
  if (rc != 0) return failed("clone3", rc);

  // libseccomp writes the program to a descriptor; read it back from memory.
  UniqueFd fd(memfd_create("tallyforge-filter", MFD_CLOEXEC));
  if (!fd) return "cannot export the system-call filter: " + os_error_text(errno);
  rc = seccomp_export_bpf(made.ctx, fd.get());
  if (rc != 0) return failed("export", rc);
  const off_t bytes = lseek(fd.get(), 0, SEEK_END);
  if (bytes <= 0 || bytes % sizeof(sock_filter) != 0) return "empty system-call filter";
  program.resize(static_cast<size_t>(bytes) / sizeof(sock_filter));
  if (pread(fd.get(), program.data(), static_cast<size_t>(bytes), 0) != bytes) {
    return "cannot read the system-call filter: " + os_error_text(errno);
  }
  return "";
}

}  // namespace

int SyscallFilter::install() const noexcept {
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &header_) != 0) return errno;
  return 0;
}

Expected<const SyscallFilter*> student_syscall_filter() {
  static const Expected<const SyscallFilter*> built = []() -> Expected<const SyscallFilter*> {
    auto* filter = new SyscallFilter;  // lives as long as the process
    std::string error = compile(filter->program_);
    if (!error.empty()) {
      delete filter;
      return unexpected("system-call filter: " + error);
    }
    filter->header_.len = static_cast<unsigned short>(filter->program_.size());
    filter->header_.filter = filter->program_.data();
    return filter;
  }();
  return built;
}

}  // namespace tf
