#include "sandbox/jail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "process/jail_layout.h"
#include "process/process_runner.h"

namespace tf {
namespace {

// Limit of the probe's interpreter runs.
constexpr uint64_t kProbeTimeoutSecs = 30;
// How many symbolic links may lead to the interpreter's binary (the
// kernel's own bound on a path's links).
constexpr int kMaxLinkHops = 40;
// Top-level directories of the host a jailed interpreter may load from.
constexpr const char* kSystemDirs[] = {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin"};

/// The first line the child wrote to standard error, or its status.
std::string first_line_or_status(const ChildRunOutcome& run) {
  const std::string said = lossy_utf8(run.output.stderr_bytes);
  const std::vector<std::string_view> lines = split_lines(said);
  if (run.status == RunStatus::kTimedOut) return "no answer within " + std::to_string(kProbeTimeoutSecs) + " s";
  return lines.empty() ? run.output.status.text() : std::string(lines.front());
}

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
    if (lstat(dir, &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      auto target = std::filesystem::read_symlink(dir, ec);
      if (!ec) config.root_links.emplace_back(dir, target.string());
    } else if (S_ISDIR(st.st_mode)) {
      config.system_dirs.push_back(dir);
    }
  }
}

bool inside(const std::string& path, const std::string& dir) {
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

/// Whether the jail shows `path` already: it lies in a bound directory,
/// where the host has it or where the host's directory links lead.
bool covered(const JailConfig& config, const std::string& path) {
  const std::filesystem::path given(path);
  const std::string real = (std::filesystem::path(real_path(given.parent_path().string())) / given.filename()).string();
  for (const std::string& known : config.system_dirs) {
    if (inside(path, known) || inside(real, known)) return true;
  }
  return false;
}

/// Adds `dir` (an absolute path as given, links in it followed by the bind)
/// unless the jail shows it already.
void add_dir(JailConfig& config, const std::string& dir) {
  if (!dir.empty() && dir[0] == '/' && !covered(config, dir)) config.system_dirs.push_back(dir);
}

/// Recreates the symbolic links that lead from `path` to the interpreter's
/// binary (a virtual environment's bin/python, a version manager's links)
/// where the jail does not show them already.
void add_link_chain(JailConfig& config, std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    std::error_code ec;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return;
    if (!covered(config, path)) config.root_links.emplace_back(path, target.string());
    path = (std::filesystem::path(path).parent_path() / target).lexically_normal().string();
  }
}

/// Adds the interpreter's installation: its base prefixes, a virtual
/// environment's own folder (sys.prefix, which holds pyvenv.cfg and its
/// site-packages), the directory of its binary and the links that lead to
/// it, where the system directories do not hold them. Returns why the
/// interpreter cannot be used, or nothing.
std::optional<std::string> add_interpreter(JailConfig& config, const std::string& python_path) {
  Command ask(python_path);
  ask.arg("-I").arg("-c").arg(
      "import sys; print(sys.base_prefix); print(sys.base_exec_prefix); print(sys.prefix); print(sys.executable)");
  ChildRunOutcome run = system_process_runner().run(ask, Deadline::after_seconds(kProbeTimeoutSecs), nullptr);
  if (run.status == RunStatus::kFailed) return "the interpreter " + python_path + " cannot be started: " + run.error.message;
  if (run.status != RunStatus::kFinished || !run.output.status.success()) {
    return "the interpreter " + python_path + " does not answer: " + first_line_or_status(run);
  }
  const std::vector<std::string_view> lines = split_lines(run.output.stdout_bytes);
  for (size_t i = 0; i < lines.size() && i < 2; ++i) add_dir(config, real_path(std::string(lines[i])));
  // A virtual environment is found from the path of its binary, so its
  // folder is shown at the path the interpreter gives.
  if (lines.size() > 2) add_dir(config, std::string(lines[2]));
  add_dir(config, std::filesystem::path(real_path(python_path)).parent_path().string());
  add_link_chain(config, python_path);
  return std::nullopt;
}

}  // namespace

JailSupport probe_jail(const std::string& python_path) {
  JailSupport support;
  JailConfig config;
  add_system_dirs(config);
  if (auto problem = add_interpreter(config, python_path)) {
    support.interpreter_error = *problem;
    support.missing = *problem;
    return support;
  }
  // One real start: user namespaces may be switched off for this user.
  Command trial(python_path);
  trial.env_clear().env("PATH", "/usr/bin:/bin").arg("-I").arg("-c").arg("pass");
  ChildRunOutcome run = system_process_runner().run(jail_command(config, trial, {}),
                                                    Deadline::after_seconds(kProbeTimeoutSecs), nullptr);
  if (run.status == RunStatus::kFailed) {
    // The jail could not be made: the machine does not allow it.
    support.missing = "namespaces cannot be created here (" + run.error.message + ")";
    return support;
  }
  if (run.status != RunStatus::kFinished || !run.output.status.success()) {
    // The jail was made and the interpreter failed in it.
    support.interpreter_error = "the interpreter " + python_path +
                                " does not start in the namespace sandbox: " + first_line_or_status(run) +
                                " (sandbox=\"none\" grades without it)";
    support.missing = *support.interpreter_error;
    return support;
  }
  auto cgroups = CgroupRoot::find();
  if (cgroups) {
    config.cgroups = std::move(*cgroups);
  } else {
    support.missing = cgroups.error() + " (process and memory limits stay resource limits)";
  }
  support.config = std::move(config);
  return support;
}

std::string JailSupport::unsandboxed_notice() const {
  if (config) return "";
  return "graded without a sandbox: " + missing;
}

Command jail_command(const JailConfig& config, const Command& inner, const std::vector<std::string>& visible) {
  JailLayout::Settings settings{geteuid(), getegid()};
  if (settings.outer_uid == 0) {
    settings.outer_uid = kJailHostId;
    settings.outer_gid = kJailHostId;
    settings.as_root = true;
  }
  settings.scratch_bytes = config.scratch_bytes;
  std::vector<std::string> binds = config.system_dirs;
  binds.insert(binds.end(), visible.begin(), visible.end());
  Command cmd = inner;
  cmd.jail(std::make_shared<const JailLayout>(JailLayout::make(settings, std::move(binds), config.root_links)));
  return cmd;
}

}  // namespace tf
