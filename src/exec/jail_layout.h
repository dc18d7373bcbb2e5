// JailLayout: what a jailed child builds for itself between clone and exec.
// The spawner clones the child into new user, mount, PID, network, IPC and
// UTS namespaces (`kCloneFlags`); the child then calls `enter`, which maps
// its user and group to an unprivileged id, assembles a new root on a tmpfs
// (the bound directories and files read-only at their host paths, symbolic
// links, a /proc of its own PID namespace, a minimal /dev, a size-capped
// scratch tmpfs at /tmp), brings up its own loopback, pivots into the new
// root and makes it read-only. The child is the PID namespace's first
// process, the jail's init (jail_init.c), which starts the real program:
// when the init exits, everything in the namespace ends with it.
//
// Every string and every path decision is made by the parent when the
// layout is built; `enter` makes nothing but system calls, so it is safe in
// a vfork-style child that shares the parent's memory.
//
// Thread safety: a JailLayout is read-only once built and may be shared by
// children started from any thread.
#pragma once

#include <sched.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tf {

class JailLayout {
 public:
  /// The namespaces a jailed child is cloned into.
  static constexpr int kCloneFlags =
      CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS;
  /// The jail's working directory and /tmp, a writable tmpfs.
  static constexpr const char* kScratch = "/tmp";

  struct Settings {
    uid_t outer_uid;  // the ids of the host, mapped to `inner_id` inside
    gid_t outer_gid;
    uid_t inner_id = 65534;  // "nobody"
    uint64_t scratch_bytes = uint64_t{64} << 20;
    std::string hostname = "sandbox";
  };

  /// A layout showing `binds` (absolute host paths; those that do not exist
  /// are left out, the others read-only at the same path) and the symbolic
  /// links `links` (absolute name, target). Directories are bound before
  /// what lies inside them.
  static JailLayout make(const Settings& settings, std::vector<std::string> binds,
                         const std::vector<std::pair<std::string, std::string>>& links);

  /// How many descriptors `enter` needs in its `tree_fds` array.
  size_t bind_count() const { return binds_.size(); }

  /// Runs in the freshly cloned child. `tree_fds` has room for bind_count()
  /// descriptors. Returns 0, or the error number of the first step that
  /// failed and its name in `*step`. Async-signal-safe.
  int enter(int* tree_fds, const char** step) const noexcept;

 private:
  struct Bind {
    std::string source;  // absolute host path
    std::string target;  // the same path relative to the new root
  };
  struct Link {
    std::string name;  // relative to the new root
    std::string target;
  };

  std::string setgroups_ = "deny";
  std::string uid_map_;
  std::string gid_map_;
  std::string hostname_;
  std::string scratch_options_;
  std::string dev_options_;
  /// Made in the new root before the binds, parents first (relative).
  std::vector<std::string> dirs_;
  /// Empty files made as mount points of bound files (relative).
  std::vector<std::string> files_;
  std::vector<Bind> binds_;
  std::vector<Link> links_;
};

}  // namespace tf
