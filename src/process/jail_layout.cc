#include "process/jail_layout.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace tf {
namespace {

// The new root is assembled on a tmpfs mounted here, in the child's own
// mount namespace only; what it hides of the host is already held open.
constexpr const char* kAssembly = "/tmp";
// The device nodes a program expects, bound from the host's /dev.
constexpr const char* kDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};
// The links of a minimal /dev.
constexpr std::pair<const char*, const char*> kDevLinks[] = {
    {"dev/fd", "/proc/self/fd"},
    {"dev/stdin", "/proc/self/fd/0"},
    {"dev/stdout", "/proc/self/fd/1"},
    {"dev/stderr", "/proc/self/fd/2"},
};
// The size of the jail's /dev (it holds /dev/shm).
constexpr uint64_t kDevBytes = uint64_t{8} << 20;
// What of the jail's /proc is made read-only: the kernel's settings and
// the files that act on the kernel or its devices. (The jail's program does
// not own them either; this holds whatever their modes say.)
constexpr const char* kReadOnlyProc[] = {"proc/sys", "proc/sysrq-trigger", "proc/irq", "proc/bus", "proc/fs"};

#ifndef OPEN_TREE_CLONE
constexpr unsigned kOpenTreeClone = 1;
#else
constexpr unsigned kOpenTreeClone = OPEN_TREE_CLONE;
#endif
#ifndef MOVE_MOUNT_F_EMPTY_PATH
constexpr unsigned kMoveFromEmptyPath = 0x00000004;
#else
constexpr unsigned kMoveFromEmptyPath = MOVE_MOUNT_F_EMPTY_PATH;
#endif
// MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV.
constexpr uint64_t kReadOnlyAttributes = 0x1 | 0x2 | 0x4;

// The argument of mount_setattr (struct mount_attr), declared here so the
// code does not depend on which C library headers carry it.
struct MountAttributes {
  uint64_t set;
  uint64_t clear;
  uint64_t propagation;
  uint64_t userns_fd;
};

int write_text(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t n = write(fd, text.data(), text.size());
  const int err = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
  close(fd);
  return err;
}

// An empty file to mount on; one that exists already is fine.
int make_file(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0444);
  if (fd < 0) return errno == EEXIST || errno == EROFS ? 0 : errno;
  close(fd);
  return 0;
}

int make_dir(const char* path, mode_t mode) {
  if (mkdir(path, mode) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Brings up the new network namespace's loopback, as a program that talks
// to itself over 127.0.0.1 expects.
int loopback_up() {
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return errno;
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  request.ifr_flags = IFF_UP | IFF_RUNNING;
  const int err = ioctl(sock, SIOCSIFFLAGS, &request) == 0 ? 0 : errno;
  close(sock);
  return err;
}

std::string relative(const std::string& absolute) {
  size_t start = absolute.find_first_not_of('/');
  return start == std::string::npos ? std::string() : absolute.substr(start);
}

}  // namespace

JailLayout JailLayout::make(const Settings& settings, std::vector<std::string> binds,
                            const std::vector<std::pair<std::string, std::string>>& links) {
  JailLayout layout;
  layout.as_root_ = settings.as_root;
  layout.inner_id_ = settings.inner_id;
  layout.uid_map_ = std::to_string(settings.inner_id) + " " + std::to_string(settings.outer_uid) + " 1\n";
  layout.gid_map_ = std::to_string(settings.inner_id) + " " + std::to_string(settings.outer_gid) + " 1\n";
  layout.hostname_ = settings.hostname;
  layout.scratch_options_ = "mode=0755,size=" + std::to_string(settings.scratch_bytes);
  layout.dev_options_ = "mode=0755,size=" + std::to_string(kDevBytes);
  // Parents sort before what lies inside them, so an inner bind lands on
  // top of the outer one.
  std::sort(binds.begin(), binds.end());
  binds.erase(std::unique(binds.begin(), binds.end()), binds.end());
  std::set<std::string> made;
  for (const std::string& source : binds) {
    struct stat st;
    const std::string target = relative(source);
    if (source.empty() || source[0] != '/' || target.empty() || stat(source.c_str(), &st) != 0) continue;
    for (size_t slash = target.find('/'); slash != std::string::npos; slash = target.find('/', slash + 1)) {
      std::string dir = target.substr(0, slash);
      if (made.insert(dir).second) layout.dirs_.push_back(std::move(dir));
    }
    if (S_ISDIR(st.st_mode)) {
      if (made.insert(target).second) layout.dirs_.push_back(target);
    } else {
      layout.files_.push_back(target);
    }
    layout.binds_.push_back({source, target});
  }
  for (const auto& [name, target] : links) {
    const std::string inside = relative(name);
    for (size_t slash = inside.find('/'); slash != std::string::npos; slash = inside.find('/', slash + 1)) {
      std::string dir = inside.substr(0, slash);
      if (made.insert(dir).second) layout.dirs_.push_back(std::move(dir));
    }
    layout.links_.push_back({inside, target});
  }
  return layout;
}

int JailLayout::map_ids(const char** step) const noexcept {
  const std::pair<const char*, const std::string*> files[] = {
      {"/proc/self/setgroups", &setgroups_}, {"/proc/self/uid_map", &uid_map_}, {"/proc/self/gid_map", &gid_map_}};
  for (const auto& [path, text] : files) {
    if (const int err = write_text(path, *text); err != 0) {
      *step = path + std::strlen("/proc/self/");
      return err;
    }
  }
  return 0;
}

int JailLayout::map_child_ids(pid_t child) const {
  // Left as "allow": the child drops the supplementary groups it inherited
  // from root before it takes the inner ids.
  for (const auto& [name, text] : {std::pair{"/uid_map", &uid_map_}, std::pair{"/gid_map", &gid_map_}}) {
    const std::string path = "/proc/" + std::to_string(child) + name;
    if (const int err = write_text(path.c_str(), *text); err != 0) return err;
  }
  return 0;
}

int JailLayout::enter(int* tree_fds, const char** step) const noexcept {
  int err = 0;
  auto failed = [&](const char* what, int error) {
    *step = what;
    return error;
  };
  // Maps this process's host ids to the unprivileged id inside (a jail
  // built as root has had its ids mapped by the host).
  if (!as_root_ && (err = map_ids(step)) != 0) return err;
  // Nothing mounted here may reach the host's mount namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("private mounts", errno);

  // Detached read-only copies of everything to show, taken while the host's
  // paths are all still in sight.
  MountAttributes read_only{kReadOnlyAttributes, 0, 0, 0};
  for (size_t i = 0; i < binds_.size(); ++i) {
    tree_fds[i] = static_cast<int>(syscall(SYS_open_tree, AT_FDCWD, binds_[i].source.c_str(),
                                           kOpenTreeClone | O_CLOEXEC | AT_RECURSIVE));
    if (tree_fds[i] < 0) {
      if (errno == ENOENT) continue;  // gone since the layout was made
      return failed("open_tree", errno);
    }
    if (syscall(SYS_mount_setattr, tree_fds[i], "", AT_EMPTY_PATH | AT_RECURSIVE, &read_only,
                sizeof read_only) != 0) {
      return failed("mount_setattr", errno);
    }
  }

  if (as_root_) {
    // The binds are taken with root's rights to the host's files (which
    // the process still holds, its host ids unchanged); from here on it is
    // the inner id, mapped to the unprivileged host ids, so everything it
    // makes belongs to them. Its capabilities in its own namespace stay
    // (root is not mapped in it) until the spawner drops them. Raw system
    // calls: the C library's wrappers would ask every thread of the host,
    // whose memory this child shares, to change its ids too.
    if (syscall(SYS_setgroups, 0, nullptr) != 0) return failed("setgroups", errno);
    if (syscall(SYS_setresgid, inner_id_, inner_id_, inner_id_) != 0) return failed("setresgid", errno);
    if (syscall(SYS_setresuid, inner_id_, inner_id_, inner_id_) != 0) return failed("setresuid", errno);
  }
  if (mount("tmpfs", kAssembly, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) return failed("root", errno);
  if (chdir(kAssembly) != 0) return failed("chdir", errno);
  const char* scratch = kScratch + 1;  // relative to the assembly
  if ((err = make_dir(scratch, 0755)) != 0) return failed("mkdir scratch", err);
  if (mount("tmpfs", scratch, "tmpfs", MS_NOSUID | MS_NODEV, scratch_options_.c_str()) != 0) {
    return failed("scratch", errno);
  }
  if ((err = make_dir("dev", 0755)) != 0) return failed("mkdir dev", err);
  if (mount("tmpfs", "dev", "tmpfs", MS_NOSUID | MS_NOEXEC, dev_options_.c_str()) != 0) return failed("dev", errno);
  for (const char* device : kDevices) {
    char host[32] = "/dev/";
    char inside[32] = "dev/";
    std::strcat(host, device);
    std::strcat(inside, device);
    if ((err = make_file(inside)) != 0) return failed("dev node", err);
    // A host without the node (no terminal device) leaves an empty file.
    if (mount(host, inside, nullptr, MS_BIND, nullptr) != 0 && errno != ENOENT) return failed("dev bind", errno);
  }
  for (const auto& [name, target] : kDevLinks) {
    if (symlink(target, name) != 0) return failed("dev link", errno);
  }
  if ((err = make_dir("dev/shm", 01777)) != 0) return failed("mkdir dev/shm", err);
  if ((err = make_dir("proc", 0555)) != 0) return failed("mkdir proc", err);

  for (const std::string& dir : dirs_) {
    if ((err = make_dir(dir.c_str(), 0755)) != 0) return failed("mkdir", err);
  }
  for (const std::string& file : files_) {
    if ((err = make_file(file.c_str())) != 0) return failed("mount point", err);
  }
  for (const Link& link : links_) {
    if (symlink(link.target.c_str(), link.name.c_str()) != 0 && errno != EEXIST) return failed("symlink", errno);
  }
  for (size_t i = 0; i < binds_.size(); ++i) {
    if (tree_fds[i] < 0) continue;
    if (syscall(SYS_move_mount, tree_fds[i], "", AT_FDCWD, binds_[i].target.c_str(), kMoveFromEmptyPath) != 0) {
      return failed("move_mount", errno);
    }
    close(tree_fds[i]);
    tree_fds[i] = -1;
  }
  if (mount("proc", "proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return failed("proc", errno);
  for (const char* path : kReadOnlyProc) {
    if (mount(path, path, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      if (errno == ENOENT) continue;  // not in this kernel
      return failed("proc bind", errno);
    }
    if (mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
              nullptr) != 0) {
      return failed("read-only proc", errno);
    }
  }

  if (sethostname(hostname_.data(), hostname_.size()) != 0) return failed("hostname", errno);
  if ((err = loopback_up()) != 0) return failed("loopback", err);

  // The assembly becomes the root; the host's root, stacked on top of it by
  // pivot_root, is detached and gone from this namespace.
  if (syscall(SYS_pivot_root, ".", ".") != 0) return failed("pivot_root", errno);
  if (umount2(".", MNT_DETACH) != 0) return failed("detach host root", errno);
  if (chdir("/") != 0) return failed("chdir", errno);
  if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0) {
    return failed("read-only root", errno);
  }
  if (chdir(kScratch) != 0) return failed("chdir", errno);
  return 0;
}

}  // namespace tf
