#include "process/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "process/jail_init_program.h"
#include "process/jail_layout.h"
#include "process/syscall_filter.h"

extern char** environ;

namespace tf {
namespace {

// The clone child runs on its own small stack: it only makes system calls.
constexpr size_t kChildStackSize = 64 * 1024;
// Standard input, output, error and the two private channels.
constexpr int kChildDescriptors = 5;
// Where a jail's init writes the real program's wait status.
constexpr int kInitStatusFd = 5;
#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned kCloseRangeCloexec = 1u << 2;
#else
constexpr unsigned kCloseRangeCloexec = CLOSE_RANGE_CLOEXEC;
#endif

// Everything the child reads between clone and exec, built by the parent.
struct ExecContext {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: the parent's
  pid_t parent;     // the process that cloned the child
  // Descriptors to become 0 to 4 (3 and 4 only with private channels, else
  // -1); all are numbered above 4, so no source is overwritten before use.
  int fds[kChildDescriptors];
  const PreExecHook* hook;
  const JailLayout* jail;  // null: the child shares the host's namespaces
  int* tree_fds;           // room for the jail's bind descriptors
  int init_fd;             // jailed: the init program, executed with init_argv
  char* const* init_argv;
  int status_fd;  // jailed: becomes the init's descriptor 5, for the program's status
  int go_fd;      // jailed as root: readable once the host has mapped the child's ids
  const SyscallFilter* filter;  // jailed: installed last before exec
  sigset_t child_mask;  // empty: a program starts with no signal blocked
  int exec_errno;  // written by the child when exec fails
  const char* failed_step;  // written by a jailed child whose jail failed
};

// The parent's pid as the host sees it. A child that is the first process
// of a PID namespace of its own gets 0 from getppid, so it reads the host's
// /proc, which is still mounted when this runs: "pid (name) state ppid ...".
pid_t host_parent_pid() {
  char stat[512];
  const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return -1;
  stat[n] = '\0';
  const char* p = strrchr(stat, ')');
  if (p == nullptr || p[1] != ' ') return -1;
  p += 2;
  while (*p != '\0' && *p != ' ') ++p;  // the state
  if (*p++ != ' ') return -1;
  pid_t pid = 0;
  while (*p >= '0' && *p <= '9') pid = pid * 10 + (*p++ - '0');
  return pid;
}

// The last steps of a jailed child before exec: a cgroup namespace of its
// own (after it has joined its groups), no way to gain privileges through
// exec, no capabilities left in its user namespace, and the system-call
// filter. Returns 0 or the error number of the filter.
int lock_down_jailed(const SyscallFilter& filter) {
  (void)unshare(CLONE_NEWCGROUP);
  (void)prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  (void)syscall(SYS_capset, &header, none);
  return filter.install();
}

// Marks every descriptor but the child's own (0 to `last`, those with a
// source in `fds` or the status descriptor) close-on-exec, so the program
// gets exactly its pipes whatever the host has open without close-on-exec.
// The init program's memory file stays usable for the execveat that ends
// this child.
int close_others(const int* fds, int last) {
  for (int fd = 0; fd <= last; ++fd) {
    const bool own = fd == kInitStatusFd ? fd == last : fds[fd] >= 0;
    if (!own && syscall(SYS_close_range, fd, fd, kCloseRangeCloexec) != 0) return errno;
  }
  if (syscall(SYS_close_range, last + 1, ~0u, kCloseRangeCloexec) != 0) return errno;
  return 0;
}

// Runs in the child, in the parent's memory, with every signal blocked.
int exec_child(void* arg) {
  auto* ctx = static_cast<ExecContext*>(arg);
  // A group of its own, so the runner can kill everything the child starts
  // (a jailed child gets a session of its own too, away from the host's
  // terminal); and death with the thread that started it, so no child
  // outlives a host that is killed.
  if (ctx->jail != nullptr) {
    setsid();
  } else {
    setpgid(0, 0);
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent died before prctl.
  if ((ctx->jail != nullptr ? host_parent_pid() : getppid()) != ctx->parent) _exit(127);
  // A handler of the host (a Python host installs several) must not run here
  // and touch the shared memory: reset every caught signal to its default
  // before the mask is lifted. SIGPIPE and SIGXFSZ, which a Python host
  // ignores, also get their defaults back, as a freshly started program
  // expects.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) != 0) continue;
    const bool restore_ignored = sig == SIGPIPE || sig == SIGXFSZ;
    if (sa.sa_handler == SIG_DFL || (sa.sa_handler == SIG_IGN && !restore_ignored)) continue;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
  }
  if (ctx->jail != nullptr && ctx->jail->as_root()) {
    // The host writes this child's id maps, then says so.
    char mapped = 0;
    if (read(ctx->go_fd, &mapped, 1) != 1) _exit(127);
  }
  // Before the descriptors move: the hook writes to descriptors of its own
  // (cgroup files), which may be numbered 3 or 4 in the parent.
  ctx->hook->join();
  if (ctx->jail != nullptr) {
    const int err = ctx->jail->enter(ctx->tree_fds, &ctx->failed_step);
    if (err != 0) {
      ctx->exec_errno = err;
      _exit(127);
    }
    // Changing its ids cleared the signal.
    if (ctx->jail->as_root()) prctl(PR_SET_PDEATHSIG, SIGKILL);
  }
  // After the user namespace exists: its process count is the child's own.
  ctx->hook->limit();
  if (ctx->jail != nullptr) {
    if (const int err = lock_down_jailed(*ctx->filter); err != 0) {
      ctx->exec_errno = err;
      ctx->failed_step = "system-call filter";
      _exit(127);
    }
  }
  for (int target = 0; target < kChildDescriptors; ++target) {
    if (ctx->fds[target] < 0) continue;
    // dup2 clears close-on-exec on the target.
    if (dup2(ctx->fds[target], target) < 0) {
      ctx->exec_errno = errno;
      _exit(127);
    }
  }
  if (const int err = close_others(ctx->fds, ctx->jail != nullptr ? kInitStatusFd : kChildDescriptors - 1);
      err != 0) {
    ctx->exec_errno = err;
    _exit(127);
  }
  if (ctx->jail == nullptr && ctx->cwd != nullptr && chdir(ctx->cwd) != 0) {
    ctx->exec_errno = errno;
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &ctx->child_mask, nullptr);
  if (ctx->jail != nullptr) {
    const int moved = ctx->status_fd == kInitStatusFd ? fcntl(kInitStatusFd, F_SETFD, 0)
                                                      : dup2(ctx->status_fd, kInitStatusFd);
    if (moved < 0) {
      ctx->exec_errno = errno;
      _exit(127);
    }
    syscall(SYS_execveat, ctx->init_fd, "", ctx->init_argv, ctx->envp, AT_EMPTY_PATH);
    ctx->exec_errno = errno;
    _exit(127);
  }
  execve(ctx->path, ctx->argv, ctx->envp);
  ctx->exec_errno = errno;
  _exit(127);
}

// Owns argument and environment strings and the pointer arrays over them.
struct CStringArray {
  std::vector<std::string> items;
  std::vector<char*> pointers;

  char* const* finish() {
    pointers.clear();
    for (auto& s : items) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// The file to execute: `program` itself when it has a slash, else the first
// match on the child's PATH (the host's when the child inherits it).
Expected<std::string, ProcessError> program_path(const Command& cmd) {
  if (cmd.program().find('/') != std::string::npos) return cmd.program();
  std::string path_list;
  const auto& env = cmd.environment();
  if (env && env->count("PATH")) {
    path_list = env->at("PATH");
  } else if (const char* host = std::getenv("PATH")) {
    path_list = host;
  }
  if (auto found = find_on_path(cmd.program(), path_list)) return *found;
  return unexpected(ProcessError::spawn(ENOENT));
}

// A descriptor numbered above the child's five with close-on-exec, so that
// moving them onto 0 to 4 in the child cannot clobber one another.
Expected<UniqueFd, ProcessError> above_stdio(UniqueFd fd) {
  if (fd.get() >= kChildDescriptors) return fd;
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, kChildDescriptors);
  if (moved < 0) return unexpected(ProcessError::spawn(errno));
  return UniqueFd(moved);
}

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

// A close-on-exec pipe; the parent's end (read end when `parent_reads`) is
// non-blocking for the poll loop, the child's end is numbered above 2.
Expected<PipeEnds, ProcessError> make_pipe(bool parent_reads) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return unexpected(ProcessError::spawn(errno));
  PipeEnds ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
  UniqueFd& parent = parent_reads ? ends.read : ends.write;
  UniqueFd& child = parent_reads ? ends.write : ends.read;
  if (fcntl(parent.get(), F_SETFL, O_NONBLOCK) != 0) return unexpected(ProcessError::spawn(errno));
  auto moved = above_stdio(std::move(child));
  if (!moved) return unexpected(moved.error());
  child = std::move(*moved);
  return ends;
}

pid_t waitpid_retrying(pid_t pid, int* status, int flags) {
  pid_t r;
  do {
    r = waitpid(pid, status, flags);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd, ChildPipes pipes, UniqueFd program_status)
    : pid_(pid), pidfd_(std::move(pidfd)), pipes_(std::move(pipes)), program_status_(std::move(program_status)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      pipes_(std::move(other.pipes_)),
      program_status_(std::move(other.program_status_)),
      status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release_all();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    pipes_ = std::move(other.pipes_);
    program_status_ = std::move(other.program_status_);
    status_ = std::move(other.status_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release_all(); }

void ChildProcess::release_all() {
  // Closing our pipe ends first lets a child blocked on a pipe notice.
  pipes_ = ChildPipes{};
  if (!reaped()) (void)kill_and_reap();
  pidfd_.reset();
}

Expected<std::optional<ExitStatus>, ProcessError> ChildProcess::try_wait() {
  if (reaped()) return status_;
  int st = 0;
  pid_t r = waitpid_retrying(pid_, &st, WNOHANG);
  if (r == 0) return std::optional<ExitStatus>();
  if (r < 0) {
    const int err = errno;
    if (err == ECHILD) pid_ = -1;  // reaped by someone else: nothing left to wait for
    return unexpected(ProcessError::wait(err));
  }
  status_ = settle(st);
  return status_;
}

Expected<ExitStatus, ProcessError> ChildProcess::wait() {
  if (reaped()) {
    if (status_) return *status_;
    return unexpected(ProcessError::wait(ECHILD));
  }
  int st = 0;
  if (waitpid_retrying(pid_, &st, 0) < 0) {
    const int err = errno;
    if (err == ECHILD) pid_ = -1;
    return unexpected(ProcessError::wait(err));
  }
  status_ = settle(st);
  return *status_;
}

ExitStatus ChildProcess::settle(int wait_status) {
  if (program_status_) {
    // The init writes before it exits; nothing there means the init itself
    // was ended (by a deadline or a limit), and its own status tells.
    int program = 0;
    if (read(program_status_.get(), &program, sizeof program) == static_cast<ssize_t>(sizeof program)) {
      wait_status = program;
    }
    program_status_.reset();
  }
  return ExitStatus::from_wait_status(wait_status);
}

void ChildProcess::kill() {
  if (reaped()) return;
  // The group first: while the child is unreaped its pid, and so the group
  // id, cannot name anyone else. A child that never got its own group (it
  // failed before setpgid) makes this fail harmlessly.
  (void)::kill(-pid_, SIGKILL);
  // Then the child through the pidfd: it names this child even if the pid
  // were reused. Through the raw system call: glibc's C++ declaration of the
  // wrapper is missing its C linkage.
  (void)syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
}

Expected<ExitStatus, ProcessError> ChildProcess::kill_and_reap() {
  kill();
  return wait();
}

Expected<ChildProcess, ProcessError> spawn_child(const Command& cmd) {
  auto path = program_path(cmd);
  if (!path) return unexpected(path.error());

  CStringArray argv;
  argv.items.push_back(cmd.program());
  argv.items.insert(argv.items.end(), cmd.args().begin(), cmd.args().end());
  CStringArray envp;
  if (cmd.environment()) {
    for (const auto& [name, value] : *cmd.environment()) envp.items.push_back(name + "=" + value);
  }

  auto made = make_child_pipes(cmd);
  if (!made) return unexpected(made.error());
  auto& [pipes, ends] = *made;
  // A descriptor the command passes on becomes the child's descriptor 3
  // (commands with private channels pass none).
  UniqueFd passed;
  if (cmd.passed_descriptor() >= 0 && !ends.fds[3]) {
    const int copy = fcntl(cmd.passed_descriptor(), F_DUPFD_CLOEXEC, kChildDescriptors);
    if (copy < 0) return unexpected(ProcessError::spawn(errno));
    passed = UniqueFd(copy);
  }

  ExecContext ctx{};
  ctx.path = path->c_str();
  ctx.argv = argv.finish();
  ctx.envp = cmd.environment() ? envp.finish() : environ;
  ctx.cwd = cmd.working_directory() ? cmd.working_directory()->c_str() : nullptr;
  ctx.parent = getpid();
  for (int target = 0; target < kChildDescriptors; ++target) ctx.fds[target] = ends.fds[target].get();
  if (passed) ctx.fds[3] = passed.get();
  ctx.hook = &cmd.hook();
  ctx.jail = cmd.jail();
  // A jailed child runs the init program, which starts the real one.
  CStringArray init_argv;
  PipeEnds program_status;
  if (ctx.jail != nullptr) {
    ctx.init_fd = jail_init_descriptor();
    if (ctx.init_fd < 0) return unexpected(ProcessError::spawn(ENOEXEC));
    init_argv.items.push_back("tallyforge-init");
    init_argv.items.push_back(*path);
    init_argv.items.insert(init_argv.items.end(), cmd.args().begin(), cmd.args().end());
    ctx.init_argv = init_argv.finish();
    auto made_status = make_pipe(/*parent_reads=*/true);
    if (!made_status) return unexpected(made_status.error());
    program_status = std::move(*made_status);
    ctx.status_fd = program_status.write.get();
  }
  std::vector<int> tree_fds(ctx.jail != nullptr ? ctx.jail->bind_count() : 0, -1);
  ctx.tree_fds = tree_fds.data();
  ctx.exec_errno = 0;
  ctx.failed_step = nullptr;

  // A jail built as root waits for the host to map its ids: it is cloned
  // without CLONE_VFORK (which would hold the host until it executes), told
  // to go on through `go`, and the host then waits for `started` to reach
  // end of file, which happens when the child executes or exits.
  const bool mapped_by_host = ctx.jail != nullptr && ctx.jail->as_root();
  PipeEnds go;
  PipeEnds started;
  if (mapped_by_host) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return unexpected(ProcessError::spawn(errno));
    go = PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
    if (pipe2(fds, O_CLOEXEC) != 0) return unexpected(ProcessError::spawn(errno));
    started = PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
    ctx.go_fd = go.read.get();
  }
  if (ctx.jail != nullptr) {
    auto filter = student_syscall_filter();
    if (!filter) return unexpected(ProcessError{ProcessErrorCode::kSpawn, ENOSYS, filter.error()});
    ctx.filter = *filter;
  }

  void* stack = mmap(nullptr, kChildStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return unexpected(ProcessError::spawn(errno));

  // Every signal stays blocked from the clone until the child has reset its
  // handlers; the child then starts its program with an empty mask.
  sigemptyset(&ctx.child_mask);
  sigset_t all, parent_mask;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &parent_mask);
  int pidfd = -1;
  const int namespaces = ctx.jail != nullptr ? JailLayout::kNamespaces : 0;
  // A host that changed its ids is not dumpable, and then the /proc files
  // a jailed child writes to map its ids belong to root. The flag belongs to
  // the memory the child shares with the host, so the host sets it for the
  // child's start and puts it back, one such start at a time. (A jail built
  // as root has its ids mapped by the host, which may write them anyway.)
  // The flag is read under the lock: outside it, another start's moment
  // of "dumpable" would be taken for the host's own state, and that start
  // would then clear it under this child's feet.
  std::unique_lock<std::mutex> dumpable_guard;
  int was_dumpable = 1;
  if (ctx.jail != nullptr && !mapped_by_host) {
    static std::mutex dumpable_mutex;
    dumpable_guard = std::unique_lock<std::mutex>(dumpable_mutex);
    was_dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    if (was_dumpable != 1) (void)prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  } else {
    was_dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  }
  const pid_t pid = clone(exec_child, static_cast<char*>(stack) + kChildStackSize,
                          CLONE_VM | (mapped_by_host ? 0 : CLONE_VFORK) | CLONE_PIDFD | SIGCHLD | namespaces, &ctx,
                          &pidfd);
  const int clone_errno = errno;
  if (mapped_by_host && pid > 0) {
    started.write.reset();
    const int map_error = ctx.jail->map_child_ids(pid);
    if (map_error != 0 || write(go.write.get(), "1", 1) != 1) {
      // The child holds a copy of `go` too: it waits on until killed.
      (void)syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      ctx.exec_errno = map_error != 0 ? map_error : EPIPE;
      ctx.failed_step = "id maps";
    }
    char byte;
    while (read(started.read.get(), &byte, 1) != 0 && errno == EINTR) {
    }
    // The child's change of ids cleared the flag of the memory it shared
    // with the host.
    if (was_dumpable == 1) (void)prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  } else if (was_dumpable != 1 && dumpable_guard) {
    (void)prctl(PR_SET_DUMPABLE, was_dumpable, 0, 0, 0);
  }
  pthread_sigmask(SIG_SETMASK, &parent_mask, nullptr);
  munmap(stack, kChildStackSize);

  if (pid < 0) return unexpected(ProcessError::spawn(clone_errno));
  UniqueFd owned_pidfd(pidfd);
  if (ctx.exec_errno != 0) {
    int st;
    waitpid_retrying(pid, &st, 0);
    ProcessError error = ProcessError::spawn(ctx.exec_errno);
    if (ctx.failed_step != nullptr) error.message = std::string("jail: ") + ctx.failed_step + ": " + error.message;
    return unexpected(std::move(error));
  }
  return ChildProcess(pid, std::move(owned_pidfd), std::move(pipes), std::move(program_status.read));
}

Expected<std::pair<ChildPipes, ChildEnds>, ProcessError> make_child_pipes(const Command& cmd) {
  ChildPipes pipes;
  ChildEnds ends;
  if (cmd.input()) {
    auto p = make_pipe(/*parent_reads=*/false);
    if (!p) return unexpected(p.error());
    ends.fds[0] = std::move(p->read);
    pipes.stdin_pipe = std::move(p->write);
  } else {
    // Empty input: the child sees end of file at once and can never read
    // from, or block on, the host's own standard input.
    const int null_raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_raw < 0) return unexpected(ProcessError::spawn(errno));
    auto null_fd = above_stdio(UniqueFd(null_raw));
    if (!null_fd) return unexpected(null_fd.error());
    ends.fds[0] = std::move(*null_fd);
  }
  auto out = make_pipe(/*parent_reads=*/true);
  if (!out) return unexpected(out.error());
  ends.fds[1] = std::move(out->write);
  pipes.stdout_pipe = std::move(out->read);
  auto err = make_pipe(/*parent_reads=*/true);
  if (!err) return unexpected(err.error());
  ends.fds[2] = std::move(err->write);
  pipes.stderr_pipe = std::move(err->read);
  if (cmd.payload()) {
    auto p = make_pipe(/*parent_reads=*/false);
    if (!p) return unexpected(p.error());
    ends.fds[3] = std::move(p->read);
    pipes.payload = std::move(p->write);
    auto r = make_pipe(/*parent_reads=*/true);
    if (!r) return unexpected(r.error());
    ends.fds[4] = std::move(r->write);
    pipes.result = std::move(r->read);
  }
  return std::make_pair(std::move(pipes), std::move(ends));
}

}  // namespace tf
