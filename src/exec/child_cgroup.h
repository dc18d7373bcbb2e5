// ChildCgroup: a control group of its own for one sandboxed child, holding
// its process count and memory to a bound that binds root too (a resource
// limit on the number of processes does not), and ending every process in
// it when the child's run is over.
//
// CgroupRoot finds, once per grading run, where such groups can be made:
// the cgroup v2 hierarchy when its "pids" and "memory" controllers are
// enabled for the host's own group, else the v1 "pids" and "memory"
// hierarchies, each below the host's own group there. A ChildCgroup is a
// fresh directory in each, given its limits, whose "cgroup.procs" files are
// held open so the child can join them between fork and exec
// (PreExecHook::join_cgroups). Destroying it kills whatever is left in it
// and removes the directories.
//
// Thread safety: a CgroupRoot is read-only once found; each ChildCgroup
// belongs to one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/unique_fd.h"

namespace tf {

struct CgroupRoot {
  enum class Version { kV1, kV2 };
  Version version = Version::kV1;
  /// v2: one directory; v1: the pids directory then the memory directory.
  std::vector<std::string> parents;

  /// Where child groups can be made, or why none can: the text names what
  /// is missing ("no writable pids and memory cgroup controllers").
  static Expected<CgroupRoot> find();
};

class ChildCgroup {
 public:
  /// A new group below `root` allowing `max_processes` processes and
  /// `max_memory_bytes` of memory.
  static Expected<ChildCgroup> create(const CgroupRoot& root, uint64_t max_processes, uint64_t max_memory_bytes);

  ChildCgroup(ChildCgroup&&) noexcept = default;
  ChildCgroup& operator=(ChildCgroup&&) noexcept = default;
  ~ChildCgroup();

  /// The open "cgroup.procs" descriptors to join (-1 when absent).
  int procs_fd(size_t i) const { return i < procs_.size() ? procs_[i].get() : -1; }

 private:
  ChildCgroup() = default;
  std::vector<std::string> dirs_;
  std::vector<UniqueFd> procs_;
  bool v2_ = false;
};

}  // namespace tf
