// Jail: the namespace sandbox of a student's child. A jailed child gets its
// own user, mount, PID, network, IPC and UTS namespaces; a new root holding,
// read-only, the system directories the interpreter loads from, the
// interpreter's own installation and the files the caller names (the
// student's own files, a reference solution, teacher modules), each at its
// host path; a size-capped tmpfs as working directory and /tmp; a minimal
// /dev and a /proc of its own PID namespace (JailLayout builds all of it).
// It runs as an unprivileged id inside its namespace, cannot reach any
// network, and cannot see or signal any process outside; when the child
// exits, its PID namespace ends and everything in it. A control group
// (ChildCgroup), where the host allows one, bounds its processes and memory
// for root too.
//
// Why our own setup in the spawner rather than bubblewrap: the same
// namespaces, mounts and unprivileged-user mapping, made between clone and
// exec, with a tiny init program started from memory as the namespace's
// first process. Through bubblewrap a jailed case cost 11 ms more than an
// unjailed one (one more dynamically linked program to load, a monitor
// process and its init); this way it costs about 3 ms more, its recycled
// control group included (bench/runner_bench: 2.9 ms on a 56 ms case), of
// which the init, which starts the program with vfork, takes about 1 ms.
// The setup is one short list of system calls (JailLayout::enter), run by
// the tests on every start they jail.
//
// Thread safety: a JailConfig is read-only once built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "exec/child_cgroup.h"
#include "exec/command.h"

namespace tf {

enum class SandboxMode {
  kAuto,        // the strongest protection available, with one warning when it falls back
  kNamespaces,  // namespaces or refuse to run
  kNone,        // resource limits and isolated interpreters only
};

/// "auto", "namespaces", "none"; nullopt for anything else.
std::optional<SandboxMode> parse_sandbox_mode(std::string_view text);

struct JailConfig {
  /// Directories bound read-only at their own paths: the system's and the
  /// interpreter's installation.
  std::vector<std::string> system_dirs;
  /// Symbolic links of the new root (name, target), as the host has them
  /// (/lib -> usr/lib on merged-/usr systems).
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
};

/// Finds the interpreter's installation (by asking `python_path` for its
/// prefix) and the cgroups, and tries one jailed start of the interpreter.
/// Blocking; called once per grading run.
JailSupport probe_jail(const std::string& python_path);

/// `inner` (a sandboxed interpreter command) run inside a jail that also
/// shows `visible` (absolute paths of files or directories; those missing
/// are left out) read-only. The inner command's working directory is
/// replaced by the jail's scratch.
Command jail_command(const JailConfig& config, const Command& inner, const std::vector<std::string>& visible);

}  // namespace tf
