// JailLayout: what a jailed child builds for itself between clone and exec.
// The spawner clones the child into new mount, PID, network, IPC and UTS
// namespaces (`clone_flags`); the child then calls `enter`, which assembles
// a new root on a tmpfs (the bound directories and files read-only at their
// host paths, symbolic links, a /proc of its own PID namespace whose kernel
// settings are read-only, a minimal /dev, a size-capped scratch tmpfs at
// /tmp), brings up its own loopback, pivots into the new root and makes it
// read-only. The child is the PID namespace's first process, the jail's
// init (jail_init.c), which starts the real program: when the init exits,
// everything in the namespace ends with it.
//
// Its ids: the child runs as the unprivileged id `inner_id` of its user
// namespace, mapped to the host ids `outer_uid` and `outer_gid`. A host
// without privileges maps its own ids, which the child writes itself. A
// privileged host (root) must not be what the child's ids map to: a process
// mapped to host root owns every root-owned file, the kernel's settings
// under /proc/sys included. Such a jail is built `as_root`: the host maps
// the inner id to unprivileged ids of its choice (map_child_ids, which only
// a privileged process may write) while the child waits; the child takes
// the binds with its host ids unchanged (still those of root, so it can
// bind whatever the host can read), drops root's supplementary groups,
// becomes the inner id and builds the rest.
//
// Every string and every path decision is made by the parent when the
// layout is built; `enter` makes nothing but system calls, so it is safe in
// a vfork-style child that shares the parent's memory.
//
// Thread safety: a JailLayout is read-only once built and may be shared by
// children started from any thread.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tf {

class JailLayout {
 public:
  /// The namespaces of every jailed child.
  static constexpr int kNamespaces =
      CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS;
  /// The jail's working directory and /tmp, a writable tmpfs.
  static constexpr const char* kScratch = "/tmp";

  struct Settings {
    uid_t outer_uid;  // the host ids the child runs as, mapped to `inner_id` inside
    gid_t outer_gid;
    /// Built by a privileged host, which the child leaves for the outer ids.
    bool as_root = false;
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

  /// Built as root: the host maps the child's ids (map_child_ids) before
  /// the child may enter.
  bool as_root() const { return as_root_; }

  /// Writes the id maps of `child`, a child cloned into kNamespaces that
  /// has not entered yet. Runs in the host; returns 0 or the error number.
  int map_child_ids(pid_t child) const;

  /// How many descriptors `enter` needs in its `tree_fds` array.
  size_t bind_count() const { return binds_.size(); }

  /// Runs in the freshly cloned child. `tree_fds` has room for bind_count()
  /// descriptors. Returns 0, or the error number of the first step that
  /// failed and its name in `*step`. Async-signal-safe. In a jail built as
  /// root the child changes its ids, which resets its parent-death signal:
  /// the caller sets it again.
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

  /// Writes the child's own user namespace files (setgroups, the maps).
  int map_ids(const char** step) const noexcept;

  bool as_root_ = false;
  uid_t inner_id_ = 65534;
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
