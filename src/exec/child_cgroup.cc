/*
 * Makes and removes per-child control groups by plain file operations under the cgroup mount. The
 * search for a root picks the parent directories; creation makes one uniquely named directory
 * below each, writes the limits and keeps its cgroup.procs open; the destructor kills what is left
 * inside and removes the directories. The order of `parents` ties the first two together: on v1,
 * entry 0 gets the process limit and entry 1 the memory limit. A directory is recorded as soon as
 * it exists, so an early error return cleans up through the destructor too.
 */
#include "exec/child_cgroup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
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

// A file that cannot be opened reads as an empty string, which find() takes as no delegated
// controllers and the destructor as no processes.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares whole words, so "cpu" is not found in "cpuset memory".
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
    // From "4:cpu,cpuacct:/a" the middle field becomes "cpu cpuacct" and the result is "/a". The
    // v2 line "0::/a" has an empty middle field, which an empty `controller` selects.
    const size_t first = line.find(':');
    const size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    for (char& c : controllers) c = c == ',' ? ' ' : c;
    if (controller.empty() ? controllers.empty() : has_word(controllers, controller)) return line.substr(second + 1);
  }
  return std::nullopt;
}

bool writable_dir(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

}  // namespace

Expected<CgroupRoot> CgroupRoot::find() {
  CgroupRoot root;
  const std::string mount = kCgroupMount;
  // This file sits at the top of a unified mount. Once it is seen, a failed check below ends in an
  // error, not in a try at v1.
  if (access((mount + "/cgroup.controllers").c_str(), F_OK) == 0) {
    // Unified hierarchy: the host's group must hand both controllers down.
    auto group = own_group("");
    if (group) {
      const std::string parent = mount + *group;
      // The controllers listed here are those enabled for child groups; without them a new
      // directory would have no pids.max or memory.max to write.
      const std::string delegated = read_file(parent + "/cgroup.subtree_control");
      if (has_word(delegated, "pids") && has_word(delegated, "memory") && writable_dir(parent)) {
        root.version = Version::kV2;
        root.parents = {parent};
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
  return root;
}

Expected<ChildCgroup> ChildCgroup::create(const CgroupRoot& root, uint64_t max_processes,
                                          uint64_t max_memory_bytes) {
  static std::atomic<uint64_t> counter{0};
  // The process id separates concurrent hosts and the atomic counter separates groups made by
  // threads of one host.
  const std::string name = "tallyforge-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  ChildCgroup group;
  group.v2_ = root.version == CgroupRoot::Version::kV2;
  for (size_t i = 0; i < root.parents.size(); ++i) {
    const std::string dir = root.parents[i] + "/" + name;
    if (mkdir(dir.c_str(), 0755) != 0) return unexpected(os_error_text(errno));
    group.dirs_.push_back(dir);
    bool limited = true;
    if (group.v2_) {
      // Both limits must be accepted. The result of the swap write is dropped because kernels
      // without swap accounting lack that file.
      limited = write_file(dir + "/pids.max", std::to_string(max_processes)) &&
                write_file(dir + "/memory.max", std::to_string(max_memory_bytes));
      (void)write_file(dir + "/memory.swap.max", "0");
    } else if (i == 0) {
      limited = write_file(dir + "/pids.max", std::to_string(max_processes));
    } else {
      limited = write_file(dir + "/memory.limit_in_bytes", std::to_string(max_memory_bytes));
    }
    if (!limited) return unexpected("cannot set the limits of " + dir);
    UniqueFd procs(open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
    if (!procs) return unexpected(os_error_text(errno));
    group.procs_.push_back(std::move(procs));
  }
  return group;
}

ChildCgroup::~ChildCgroup() {
  procs_.clear();
  for (const std::string& dir : dirs_) {
    if (v2_) (void)write_file(dir + "/cgroup.kill", "1");
    // rmdir fails while killed processes are still exiting, hence the 1 ms pauses: 200 tries wait
    // about 0.2 s per directory, after which it is left behind. Listing the processes again on
    // each try catches those forked since, and covers v1 and kernels without cgroup.kill.
    for (int attempt = 0; attempt < kRemovalTries; ++attempt) {
      if (rmdir(dir.c_str()) == 0 || errno == ENOENT) break;
      // Still populated: end whatever is left, then look again.
      std::istringstream pids(read_file(dir + "/cgroup.procs"));
      pid_t pid;
      while (pids >> pid) (void)kill(pid, SIGKILL);
      usleep(1000);
    }
  }
}

}  // namespace tf
