#include "run/lint_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

/// The interpreter a script names on its "#!" line ("/usr/bin/env NAME"
/// read as NAME on the host's PATH); nullopt for a binary.
std::optional<std::string> script_interpreter(const std::string& program) {
  std::ifstream in(program, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || !line.starts_with("#!")) return std::nullopt;
  std::vector<std::string> words = lint_words(std::string_view(line).substr(2));
  if (words.empty()) return std::nullopt;
  if (words[0].ends_with("/env") && words.size() > 1) {
    const char* host_path = std::getenv("PATH");
    return find_on_path(words[1], host_path ? host_path : "");
  }
  return words[0];
}

/// What the lint tool's jail shows besides the system: the student's file
/// and the program; for a script, also its interpreter and that
/// interpreter's installation (the directory above its bin/), where its
/// modules live. Symbolic links are shown with their targets.
std::vector<std::string> lint_visible(const std::filesystem::path& file, const std::string& program) {
  std::vector<std::string> visible{path_text(std::filesystem::absolute(file))};
  auto add = [&](const std::string& path) {
    visible.push_back(path);
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec && real != path) visible.push_back(path_text(real));
  };
  add(program);
  if (auto interpreter = script_interpreter(program)) {
    add(*interpreter);
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(*interpreter, ec);
    std::filesystem::path prefix = ec ? std::filesystem::path() : real.parent_path().parent_path();
    if (!prefix.empty() && prefix != "/" && prefix != "/usr") visible.push_back(path_text(prefix));
  }
  return visible;
}

LintError lint_error(LintProblem problem, std::string message) { return LintError{problem, std::move(message)}; }

}  // namespace

std::vector<std::string> lint_words(std::string_view text) {
  std::vector<std::string> words;
  while (true) {
    text = trim_start(text);
    if (text.empty()) return words;
    size_t end = 0;
    while (end < text.size() && leading_space_length(text.substr(end)) == 0) ++end;
    words.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

uint64_t count_warnings(std::string_view output) {
  auto parsed = parse_json(output);
  if (parsed && parsed->is_array()) return parsed->size();
  uint64_t count = 0;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim(line).empty()) ++count;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return count;
}

double lint_score(uint64_t warnings, uint64_t max_warnings) {
  if (max_warnings == 0) return warnings == 0 ? 100.0 : 0.0;
  double score = (1.0 - static_cast<double>(warnings) / static_cast<double>(max_warnings)) * 100.0;
  return std::clamp(score, 0.0, 100.0);
}

Expected<std::string, LintError> find_lint_program(const LintConfig& config) {
  std::vector<std::string> words = lint_words(config.command);
  if (words.empty()) return unexpected(lint_error(LintProblem::kProgramNotFound, "the lint command is blank"));
  const std::string& name = words[0];
  if (name.find('/') != std::string::npos) {
    std::string path = path_text(std::filesystem::absolute(name));
    if (!executable_file(path)) {
      return unexpected(
          lint_error(LintProblem::kProgramNotFound, "lint program `" + name + "` is not an executable file"));
    }
    return path;
  }
  const char* host_path = std::getenv("PATH");
  if (auto found = find_on_path(name, host_path ? host_path : "")) {
    return path_text(std::filesystem::absolute(*found));
  }
  return unexpected(lint_error(LintProblem::kProgramNotFound, "lint program `" + name + "` not found on PATH"));
}

Expected<double, LintError> run_lint(const LintConfig& config, const std::filesystem::path& file,
                                     const PythonExecutor& executor, uint64_t timeout_secs) {
  std::vector<std::string> words = lint_words(config.command);
  if (words.empty()) return 100.0;
  auto program = find_lint_program(config);
  if (!program) return unexpected(program.error());
  struct stat st;
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return unexpected(lint_error(LintProblem::kNotRegularFile,
                                 "the lint tool was not run: " + path_text(file) + " is not a regular file"));
  }
  const std::string path = path_text(std::filesystem::absolute(file));
  Command cmd(*program);
  for (size_t i = 1; i < words.size(); ++i) cmd.arg(replace_all(words[i], "{file}", path));
  cmd.env_clear().env("PATH", kSandboxPath).env("HOME", "/tmp");
  cmd.pre_exec(apply_sandbox(executor.limits())).output_limits(OutputLimits::student());
  if (!executor.work_dir.empty()) cmd.working_directory(executor.work_dir);
  // Held until the tool has ended: its control group, when it has one.
  ConfinedCommand confined = executor.confined(cmd, lint_visible(file, *program));
  ChildRunOutcome run = executor.runner->run(confined.command, Deadline::after_seconds(timeout_secs), executor.cancel);
  const std::string shown = "lint command `" + words[0] + "`";
  switch (run.status) {
    case RunStatus::kFinished:
      return lint_score(count_warnings(lossy_utf8(run.output.stdout_bytes)), config.max_warnings);
    case RunStatus::kFailed:
      return unexpected(lint_error(LintProblem::kCannotStart, "cannot start " + shown + ": " + run.error.message));
    case RunStatus::kTimedOut:
      return unexpected(lint_error(LintProblem::kTimedOut,
                                   shown + " did not finish within " + std::to_string(timeout_secs) + "s"));
    case RunStatus::kOutputLimit:
      return unexpected(lint_error(LintProblem::kOutputLimit, shown + ": " + output_limit_message(run.limit_bytes)));
    case RunStatus::kCancelled:
      return unexpected(lint_error(LintProblem::kCancelled, shown + " was cancelled"));
  }
  return unexpected(lint_error(LintProblem::kCannotStart, "cannot start " + shown));
}

}  // namespace tf
