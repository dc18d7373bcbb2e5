// Jail: the namespace sandbox of a student's child. A jailed child gets its
// own user, mount, PID, network, IPC and UTS namespaces; a new root holding,
// read-only, the system directories the interpreter loads from, the
// interpreter's own installation (a virtual environment's folder and the
// links to its binary included) and the files the caller names (the
// student's own files, a reference solution, teacher modules), each at its
// host path; a size-capped tmpfs as working directory and /tmp; a minimal
// /dev and a /proc of its own PID namespace whose kernel settings are
// read-only (JailLayout builds all of it). It runs as an unprivileged id
// inside its namespace, mapped to the host's own ids, or, when the host is
// root, to the dedicated ids kJailHostId (never to root: a child mapped to
// root would own every root-owned file of the host). Its system calls pass
// a filter (SyscallFilter) that refuses new namespaces, mounts, keyrings,
// IPC objects and access to other processes. It cannot reach any network,
// and cannot see or signal any process outside; when the child exits, its
// PID namespace ends and everything in it. A control group (ChildCgroup),
// where the host allows one, bounds its processes and memory for root too.
//
// The setup is our own, made in the spawner between clone and exec (the
// namespaces, mounts and unprivileged-user mapping a tool like bubblewrap
// would make), with a tiny init program started from memory as the
// namespace's first process, which starts the program with vfork: no
// further dynamically linked program to load and no monitor process per
// case. The setup is one short list of system calls (JailLayout::enter),
// run by the tests on every start they jail; bench/runner_bench prints
// what a jailed case costs beside an unjailed one.
//
// Thread safety: a JailConfig is read-only once built.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/expected.h"
#include "sandbox/child_cgroup.h"
#include "process/command.h"

namespace tf {

enum class SandboxMode {
  kAuto,        // the strongest protection available, with one warning when it falls back
  kNamespaces,  // namespaces or refuse to run
  kNone,        // resource limits and isolated interpreters only
};

/// The names of the modes, as the command line and the module take them.
inline constexpr EnumNames<SandboxMode, 3> kSandboxModeNames{{"auto", "namespaces", "none"}};

/// The host ids a jailed child runs as when the host is root: in the range
/// Debian reserves (65000-65533) and gives to no package or user, so the
/// child owns nothing of the host, and within the 65536 ids every
/// container maps.
inline constexpr uid_t kJailHostId = 65533;

struct JailConfig {
  /// Directories bound read-only at their own paths: the system's and the
  /// interpreter's installation.
  std::vector<std::string> system_dirs;
  /// Symbolic links made in the new root (absolute name, target), as the
  /// host has them: /lib -> usr/lib on merged-/usr systems, the links that
  /// lead to the interpreter's binary.
  std::vector<std::pair<std::string, std::string>> root_links;
  // The size of the child's private writable directory (its working
  // directory and /tmp): room for any exercise's files, small enough that
  // filling it costs the host nothing.
  uint64_t scratch_bytes = uint64_t{64} << 20;
  /// Where child cgroups are made; nullopt: none (the resource limits stay).
  std::optional<CgroupRoot> cgroups;
};

/// What the host offers for jails: the configuration, and what is missing
/// from full protection (empty when nothing is).
struct JailSupport {
  std::optional<JailConfig> config;
  std::string missing;
  /// Set when the interpreter cannot be started, or fails in a jail the
  /// machine could make: an error of the run, never a reason to grade
  /// without the sandbox (`missing` says the same).
  std::optional<std::string> interpreter_error;

  /// "graded without a sandbox: <reason>" when there is no jail, for the
  /// reports and the console; empty when there is one.
  std::string unsandboxed_notice() const;
};

/// Finds the interpreter's installation (by asking `python_path` for its
/// prefixes) and the cgroups, and tries one jailed start of the
/// interpreter. No config comes back when the interpreter does not answer
/// (interpreter_error), when the machine cannot create the namespaces
/// (`missing` says why), or when the interpreter fails in the jail
/// (interpreter_error). Blocking; called once per grading run.
JailSupport probe_jail(const std::string& python_path);

/// `inner` (a sandboxed interpreter command) run inside a jail that also
/// shows `visible` (absolute paths of files or directories; those missing
/// are left out) read-only. The inner command's working directory is
/// replaced by the jail's scratch.
Command jail_command(const JailConfig& config, const Command& inner, const std::vector<std::string>& visible);

}  // namespace tf
