// ChildCgroup: a control group of its own for one sandboxed child, holding
// its process count and memory to a bound that binds root too (a resource
// limit on the number of processes does not), and ending every process in
// it when the child's run is over.
//
// CgroupRoot finds, once per grading run, where such groups can be made:
// the cgroup v2 hierarchy when its "pids" and "memory" controllers are
// enabled for the host's own group, else the v1 "pids" and "memory"
// hierarchies, each below the host's own group there. A ChildCgroup is a
// directory in each, given its limits, whose "cgroup.procs" files are held
// open so the child can join them between fork and exec
// (PreExecHook::join_cgroups). Destroying it kills whatever is left in it.
//
// Groups are recycled: making and removing a memory cgroup costs the kernel
// more than a whole jailed start, so a group found empty when its child's
// run is over goes back to its root's pool, and the next child gets it (its
// limits set afresh). Each group still holds one running child at a time.
// The pool removes its directories when the last copy of the root is gone.
//
// Thread safety: a CgroupRoot may be copied and used from any thread (the
// pool it shares is locked); each ChildCgroup belongs to one run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/unique_fd.h"

namespace tf {

class CgroupPool;

struct CgroupRoot {
  enum class Version { kV1, kV2 };
  Version version = Version::kV1;
  /// v2: one directory; v1: the pids directory then the memory directory.
  std::vector<std::string> parents;
  /// Empty groups waiting for their next child.
  std::shared_ptr<CgroupPool> pool;

  /// Where child groups can be made, or why none can: the text names what
  /// is missing ("no writable pids and memory cgroup controllers").
  static Expected<CgroupRoot> find();
};

class ChildCgroup {
 public:
  /// A group below `root` allowing `max_processes` processes and
  /// `max_memory_bytes` of memory: a recycled one when the pool has one.
  static Expected<ChildCgroup> create(const CgroupRoot& root, uint64_t max_processes, uint64_t max_memory_bytes);

  ChildCgroup(ChildCgroup&&) noexcept = default;
  ChildCgroup& operator=(ChildCgroup&&) noexcept;
  ~ChildCgroup();

  /// The open "cgroup.procs" descriptors to join (-1 when absent).
  int procs_fd(size_t i) const { return i < group_.procs.size() ? group_.procs[i].get() : -1; }
  /// The group's directories (v2: one; v1: pids then memory).
  const std::vector<std::string>& dirs() const { return group_.dirs; }

  /// One group's directories and open "cgroup.procs" files.
  struct Group {
    std::vector<std::string> dirs;
    std::vector<UniqueFd> procs;
    bool v2 = false;
  };

 private:
  ChildCgroup() = default;
  void release();

  Group group_;
  std::shared_ptr<CgroupPool> pool_;
};

}  // namespace tf
