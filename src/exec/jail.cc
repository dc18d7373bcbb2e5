/*
 * Works out what a jail must show for the interpreter to start, proves it with one real start, and
 * wraps commands in that jail. The probe fills a JailConfig in steps: system directories first,
 * then the interpreter's installation, which is compared with them, then a trial through the same
 * jail_command that later runs use, and last the cgroups. A failure before the cgroups leaves
 * `config` unset, while missing cgroups leave it set with a note in `missing`, so `config` is what
 * tells whether jails work.
 */
#include "exec/jail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "exec/jail_layout.h"
#include "exec/process_runner.h"

namespace tf {
namespace {

// Limit of the probe's interpreter runs.
constexpr uint64_t kProbeTimeoutSecs = 30;
// Top-level directories of the host a jailed interpreter may load from.
constexpr const char* kSystemDirs[] = {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin"};

// A final newline adds no empty line: "a\nb\n" gives "a" and "b". Empty lines in between are kept.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Falls back to the path as given when it cannot be resolved.
std::string real_path(const std::string& path) {
  std::error_code ec;
  auto real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

/// Adds the host's top-level system directories: real directories are
/// bound, symbolic links (merged /usr) are recreated.
void add_system_dirs(JailConfig& config) {
  for (const char* dir : kSystemDirs) {
    struct stat st;
    // lstat, not stat, so that a link such as /lib is seen as a link. Names the host lacks are
    // skipped.
    if (lstat(dir, &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      auto target = std::filesystem::read_symlink(dir, ec);
      // The target is kept as written, so a relative "usr/lib" resolves inside the new root.
      if (!ec) config.root_links.emplace_back(dir, target.string());
    } else if (S_ISDIR(st.st_mode)) {
      config.system_dirs.push_back(dir);
    }
  }
}

// The slash check keeps "/usrlocal" from counting as inside "/usr".
bool inside(const std::string& path, const std::string& dir) {
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

/// Adds the interpreter's installation: its prefix and the directory of its
/// binary, when these lie outside the system directories. Returns what went
/// wrong, or nothing.
std::optional<std::string> add_interpreter(JailConfig& config, const std::string& python_path) {
  // This first run is not jailed, since its answer is needed to build the jail. -I keeps
  // environment variables and the user's site directory from influencing it.
  Command ask(python_path);
  ask.arg("-I").arg("-c").arg("import sys; print(sys.base_prefix); print(sys.executable)");
  ChildRunOutcome run = system_process_runner().run(ask, Deadline::after_seconds(kProbeTimeoutSecs), nullptr);
  if (run.status != RunStatus::kFinished || !run.output.status.success()) {
    return "the interpreter " + python_path + " does not answer";
  }
  std::vector<std::string> lines = split_lines(run.output.stdout_bytes);
  // The resolved binary's own directory joins the two printed paths as a third candidate.
  lines.push_back(std::filesystem::path(real_path(python_path)).parent_path().string());
  for (std::string& line : lines) {
    if (line.empty()) continue;
    // Resolving links first lets /bin/python3 on a merged-/usr host count as covered by /usr. A
    // path that is not a directory, such as the executable, is replaced by its parent.
    std::string dir = real_path(line);
    if (!std::filesystem::is_directory(dir)) dir = std::filesystem::path(dir).parent_path().string();
    bool covered = false;
    // The list grows during the loop: once "/opt/py" has been added as prefix, "/opt/py/bin" is
    // covered and not added again.
    for (const std::string& known : config.system_dirs) covered = covered || inside(dir, known);
    if (!covered) config.system_dirs.push_back(dir);
  }
  return std::nullopt;
}

}  // namespace

// Matches exactly, case included.
std::optional<SandboxMode> parse_sandbox_mode(std::string_view text) {
  if (text == "auto") return SandboxMode::kAuto;
  if (text == "namespaces") return SandboxMode::kNamespaces;
  if (text == "none") return SandboxMode::kNone;
  return std::nullopt;
}

JailSupport probe_jail(const std::string& python_path) {
  JailSupport support;
  JailConfig config;
  add_system_dirs(config);
  if (auto problem = add_interpreter(config, python_path)) {
    support.missing = *problem;
    return support;
  }
  // One real start: user namespaces may be switched off for this user.
  Command trial(python_path);
  trial.env_clear().env("PATH", "/usr/bin:/bin").arg("-I").arg("-c").arg("pass");
  // No extra paths are visible here, so success shows that the configured directories alone are
  // enough to start the interpreter.
  ChildRunOutcome run = system_process_runner().run(jail_command(config, trial, {}),
                                                    Deadline::after_seconds(kProbeTimeoutSecs), nullptr);
  if (run.status != RunStatus::kFinished || !run.output.status.success()) {
    std::vector<std::string> said = split_lines(lossy_utf8(run.output.stderr_bytes));
    // The reason comes from the runner's error if the run itself failed, else from the first line
    // of stderr, else from the exit status.
    const std::string why = run.status == RunStatus::kFailed ? run.error.message
                            : said.empty()                       ? run.output.status.text()
                                                                 : said.front();
    support.missing = "namespaces cannot be created here (" + why + ")";
    return support;
  }
  auto cgroups = CgroupRoot::find();
  if (cgroups) {
    config.cgroups = std::move(*cgroups);
  } else {
    // Not fatal: the configuration is still returned below, without cgroups.
    support.missing = cgroups.error() + " (process and memory limits stay resource limits)";
  }
  support.config = std::move(config);
  return support;
}

Command jail_command(const JailConfig& config, const Command& inner, const std::vector<std::string>& visible) {
  // The effective ids are used because an unprivileged process may map just its own effective ids
  // into a new user namespace.
  JailLayout::Settings settings{geteuid(), getegid()};
  settings.scratch_bytes = config.scratch_bytes;
  std::vector<std::string> binds = config.system_dirs;
  binds.insert(binds.end(), visible.begin(), visible.end());
  // Works on a copy, so `inner` stays unjailed and can be wrapped again with other visible paths.
  Command cmd = inner;
  cmd.jail(std::make_shared<const JailLayout>(JailLayout::make(settings, std::move(binds), config.root_links)));
  return cmd;
}

}  // namespace tf
