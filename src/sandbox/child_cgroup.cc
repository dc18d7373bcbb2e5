/*
 * Gives each sandboxed child a control group with process and memory limits, and reuses groups
 * between children. CgroupRoot::find() picks the hierarchy and its parent directories and makes
 * the pool; ChildCgroup::create() takes an idle group or makes one directory per parent, then
 * writes the limits; release() hands an empty group back, or kills what is left and removes it.
 * The order of `parents` carries into each group's dirs and procs, and on v1 set_limits() relies
 * on it. A group whose dirs are empty counts as released.
 */
#include "sandbox/child_cgroup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/text.h"
#include "base/write_all.h"

namespace tf {
namespace {

constexpr const char* kCgroupMount = "/sys/fs/cgroup";
// How often removal looks again for processes still leaving a group.
constexpr int kRemovalTries = 200;

// Opens without O_CREAT, so a control file the kernel does not offer makes this return false.
bool write_file(const std::string& path, const std::string& text) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd && write_all(fd.get(), text);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool has_word(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  std::string w;
  while (words >> w) {
    if (w == word) return true;
  }
  return false;
}

/// The host's own group in each hierarchy of /proc/self/cgroup: for v1 the
/// path of the hierarchy carrying `controller`, for v2 the unified path.
std::optional<std::string> own_group(const std::string& controller) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(':');
    const size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    // "5:cpu,cpuacct:/a" gives the words "cpu cpuacct" and the path "/a"; the unified line "0::/b"
    // has no controllers and matches only an empty `controller`.
    std::string controllers = line.substr(first + 1, second - first - 1);
    for (char& c : controllers) c = c == ',' ? ' ' : c;
    if (controller.empty() ? controllers.empty() : has_word(controllers, controller)) return line.substr(second + 1);
  }
  return std::nullopt;
}

bool writable_dir(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

bool holds_processes(const ChildCgroup::Group& group) {
  for (const std::string& dir : group.dirs) {
    std::istringstream pids(read_file(dir + "/cgroup.procs"));
    pid_t pid;
    if (pids >> pid) return true;
  }
  return false;
}

/// Ends whatever is left in the group and removes its directories.
void remove_group(ChildCgroup::Group& group) {
  group.procs.clear();
  for (const std::string& dir : group.dirs) {
    // On v2 one write asks the kernel to kill the whole group. A failure is ignored, since older
    // kernels lack the file and the loop below also kills by pid.
    if (group.v2) (void)write_file(dir + "/cgroup.kill", "1");
    for (int attempt = 0; attempt < kRemovalTries; ++attempt) {
      if (rmdir(dir.c_str()) == 0 || errno == ENOENT) break;
      // Still populated: end whatever is left, then look again.
      std::istringstream pids(read_file(dir + "/cgroup.procs"));
      pid_t pid;
      while (pids >> pid) (void)kill(pid, SIGKILL);
      // A killed process leaves the group only once it has exited, and rmdir fails until then. 200
      // tries with 1 ms sleeps bound the wait to roughly 0.2 s per directory.
      usleep(1000);
    }
  }
  group.dirs.clear();
}

/// Sets a group's limits (a recycled group may have had others).
bool set_limits(const ChildCgroup::Group& group, uint64_t max_processes, uint64_t max_memory_bytes) {
  // The swap limit is best effort: memory.swap.max exists only where the kernel accounts for swap,
  // so its result is ignored.
  if (group.v2) {
    const std::string& dir = group.dirs.front();
    if (!write_file(dir + "/pids.max", std::to_string(max_processes)) ||
        !write_file(dir + "/memory.max", std::to_string(max_memory_bytes))) {
      return false;
    }
    (void)write_file(dir + "/memory.swap.max", "0");
    return true;
  }
  // Index 0 is the pids directory and index 1 the memory one, the order in which find() fills
  // `parents`.
  return write_file(group.dirs[0] + "/pids.max", std::to_string(max_processes)) &&
         write_file(group.dirs[1] + "/memory.limit_in_bytes", std::to_string(max_memory_bytes));
}

}  // namespace

// Idle groups, kept with their directories and open descriptors. Limits stay as the last child had
// them, so create() must write them again.
class CgroupPool {
 public:
  CgroupPool() = default;
  CgroupPool(const CgroupPool&) = delete;
  CgroupPool& operator=(const CgroupPool&) = delete;
  ~CgroupPool() {
    // Takes no lock: the pool's last shared owner is destroying it, so no other thread can still
    // be using it.
    for (ChildCgroup::Group& group : idle_) remove_group(group);
  }

  std::optional<ChildCgroup::Group> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) return std::nullopt;
    ChildCgroup::Group group = std::move(idle_.back());
    idle_.pop_back();
    return group;
  }

  void give(ChildCgroup::Group group) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(group));
  }

 private:
  std::mutex mutex_;
  std::vector<ChildCgroup::Group> idle_;
};

Expected<CgroupRoot> CgroupRoot::find() {
  CgroupRoot root;
  const std::string mount = kCgroupMount;
  // This file at the top of the mount marks v2; once it is found, v1 is not tried as a fallback.
  if (access((mount + "/cgroup.controllers").c_str(), F_OK) == 0) {
    // Unified hierarchy: the host's group must hand both controllers down.
    auto group = own_group("");
    if (group) {
      const std::string parent = mount + *group;
      const std::string delegated = read_file(parent + "/cgroup.subtree_control");
      if (has_word(delegated, "pids") && has_word(delegated, "memory") && writable_dir(parent)) {
        root.version = Version::kV2;
        root.parents = {parent};
        root.pool = std::make_shared<CgroupPool>();
        return root;
      }
    }
    return unexpected(std::string("no cgroup with the pids and memory controllers delegated to this process"));
  }
  auto pids = own_group("pids");
  auto memory = own_group("memory");
  if (!pids || !memory) return unexpected(std::string("no pids and memory cgroup controllers"));
  const std::string pids_dir = mount + "/pids" + *pids;
  const std::string memory_dir = mount + "/memory" + *memory;
  if (!writable_dir(pids_dir) || !writable_dir(memory_dir)) {
    return unexpected(std::string("the pids and memory cgroups are not writable by this user"));
  }
  root.version = Version::kV1;
  root.parents = {pids_dir, memory_dir};
  root.pool = std::make_shared<CgroupPool>();
  return root;
}

Expected<ChildCgroup> ChildCgroup::create(const CgroupRoot& root, uint64_t max_processes,
                                          uint64_t max_memory_bytes) {
  ChildCgroup made;
  // Sharing the pool keeps it alive until this group is released, even when the copies of the root
  // are gone.
  made.pool_ = root.pool;
  if (auto recycled = root.pool ? root.pool->take() : std::nullopt) {
    made.group_ = std::move(*recycled);
  } else {
    static std::atomic<uint64_t> counter{0};
    const std::string name = "tallyforge-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    Group fresh;
    fresh.v2 = root.version == CgroupRoot::Version::kV2;
    for (const std::string& parent : root.parents) {
      const std::string dir = parent + "/" + name;
      UniqueFd procs;
      if (mkdir(dir.c_str(), 0755) == 0) {
        // Recorded before the open, so that remove_group() also deletes this directory when the
        // open fails.
        fresh.dirs.push_back(dir);
        procs = UniqueFd(open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
      }
      if (!procs) {
        // Saved first, as the calls in remove_group() may change errno.
        const int err = errno;
        remove_group(fresh);  // a half-made group is never pooled
        return unexpected(os_error_text(err));
      }
      fresh.procs.push_back(std::move(procs));
    }
    made.group_ = std::move(fresh);
  }
  if (!set_limits(made.group_, max_processes, max_memory_bytes)) {
    // Copied because remove_group() clears dirs; the cleared list also leaves the destructor of
    // `made` nothing to release.
    const std::string dir = made.group_.dirs.front();
    remove_group(made.group_);
    return unexpected("cannot set the limits of " + dir);
  }
  return made;
}

ChildCgroup& ChildCgroup::operator=(ChildCgroup&& other) noexcept {
  if (this != &other) {
    // Must come before the moves: the old group has to go back to the old pool, and overwriting it
    // would leave its directories behind.
    release();
    group_ = std::move(other.group_);
    pool_ = std::move(other.pool_);
  }
  return *this;
}

ChildCgroup::~ChildCgroup() { release(); }

void ChildCgroup::release() {
  if (group_.dirs.empty()) return;
  // Its child's run is over: a group that holds nothing serves the next
  // child; one that still holds a process is ended and removed.
  if (pool_ && !holds_processes(group_)) {
    pool_->give(std::move(group_));
  } else {
    remove_group(group_);
  }
  group_ = Group{};
}

}  // namespace tf
