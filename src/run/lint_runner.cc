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
#include "json/python_value.h"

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

/// The last component of a path written by the tool.
std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The leading decimal number of `text` and its length (0 when none).
size_t leading_number(std::string_view text, uint64_t& value) {
  size_t n = 0;
  value = 0;
  while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9') value = value * 10 + (text[n++] - '0');
  return n;
}

/// `message` with the path the tool was given written as the file's name,
/// shortened and free of surrounding white space.
std::string shown_message(std::string_view message, std::string_view path, std::string_view name) {
  std::string text(trim(message));
  if (!path.empty()) {
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size())) {
      text.replace(at, path.size(), name);
    }
  }
  return shorten_text(text, kMaxLintMessageChars);
}

/// One line of output as a warning: "FILE:LINE[:COL]: message" (FILE the
/// path the tool was given or another file, shown by its name) or
/// "LINE:message" (grep -n on one file); any other line is a message about
/// the student's file without a line.
LintWarning line_warning(std::string_view line, std::string_view path, std::string_view name) {
  LintWarning warning{std::string(name), std::nullopt, ""};
  std::string_view rest = trim(line);
  // The file part: the path the tool was given (which may hold spaces), or
  // a word without spaces before the first colon.
  std::string_view file;
  std::string_view after;
  if (!path.empty() && rest.starts_with(path) && rest.substr(path.size()).starts_with(':')) {
    file = path;
    after = rest.substr(path.size() + 1);
  } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
    file = rest.substr(0, colon);
    after = rest.substr(colon + 1);
    // A number is grep's line number, not a file.
    uint64_t ignored = 0;
    if (file.find(' ') != std::string_view::npos || leading_number(file, ignored) == file.size()) file = {};
  }
  uint64_t number = 0;
  if (!file.empty()) {
    const size_t digits = leading_number(after, number);
    if (digits > 0 && after.substr(digits).starts_with(':')) {
      if (file != path) warning.file = std::string(base_name(file));
      warning.line = number;
      after.remove_prefix(digits + 1);
      uint64_t column = 0;
      const size_t column_digits = leading_number(after, column);
      if (column_digits > 0 && after.substr(column_digits).starts_with(':')) after.remove_prefix(column_digits + 1);
      warning.message = shown_message(after, path, name);
      return warning;
    }
  }
  const size_t digits = leading_number(rest, number);
  if (digits > 0 && rest.substr(digits).starts_with(':')) {
    warning.line = number;
    warning.message = shown_message(rest.substr(digits + 1), path, name);
    return warning;
  }
  warning.message = shown_message(rest, path, name);
  return warning;
}

/// One element of a JSON array of warnings: an object's path ("path",
/// "filename" or "file"), line ("line", or "row" of "location") and
/// message ("message", "msg" or "text", with its "symbol" or "code");
/// anything else is shown as its JSON text.
LintWarning element_warning(const Json& element, std::string_view path, std::string_view name) {
  LintWarning warning{std::string(name), std::nullopt, ""};
  auto text_of = [&](const Json& object, std::initializer_list<const char*> keys) -> std::optional<std::string> {
    for (const char* key : keys) {
      auto it = object.find(key);
      if (it != object.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
  };
  auto line_of = [](const Json& object, const char* key) -> std::optional<uint64_t> {
    auto it = object.find(key);
    if (it != object.end() && it->is_number_unsigned()) return it->get<uint64_t>();
    return std::nullopt;
  };
  std::optional<std::string> message = element.is_object() ? text_of(element, {"message", "msg", "text"}) : std::nullopt;
  if (!message) {
    warning.message = shown_message(to_json_text(element), path, name);
    return warning;
  }
  if (auto file = text_of(element, {"path", "filename", "file"}); file && *file != path) {
    warning.file = std::string(base_name(*file));
  }
  warning.line = line_of(element, "line");
  if (auto location = element.find("location"); !warning.line && location != element.end() && location->is_object()) {
    warning.line = line_of(*location, "row");
    if (!warning.line) warning.line = line_of(*location, "line");
  }
  if (auto code = text_of(element, {"symbol", "code"})) *message += " (" + *code + ")";
  warning.message = shown_message(*message, path, name);
  return warning;
}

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

std::vector<LintWarning> lint_warnings(std::string_view output, std::string_view path, size_t max) {
  const std::string name(base_name(path));
  std::vector<LintWarning> warnings;
  auto parsed = parse_json(output);
  if (parsed && parsed->is_array()) {
    for (size_t i = 0; i < parsed->size() && warnings.size() < max; ++i) {
      warnings.push_back(element_warning((*parsed)[i], path, name));
    }
    return warnings;
  }
  while (!output.empty() && warnings.size() < max) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim(line).empty()) warnings.push_back(line_warning(line, path, name));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return warnings;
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
  auto outcome = run_lint_tool(config, file, executor, timeout_secs);
  if (!outcome) return unexpected(outcome.error());
  return outcome->score;
}

Expected<LintOutcome, LintError> run_lint_tool(const LintConfig& config, const std::filesystem::path& file,
                                               const PythonExecutor& executor, uint64_t timeout_secs) {
  std::vector<std::string> words = lint_words(config.command);
  if (words.empty()) return LintOutcome{};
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
  const std::string shown = "lint command `" + words[0] + "`";
  // A jailed tool without its control group would run without the memory
  // and process bounds every student child has: it is not started.
  if (!confined.group_error.empty()) {
    return unexpected(lint_error(LintProblem::kCannotStart, "cannot start " + shown + ": " + confined.group_error));
  }
  ChildRunOutcome run = executor.runner->run(confined.command, Deadline::after_seconds(timeout_secs), executor.cancel);
  switch (run.status) {
    case RunStatus::kFinished: {
      const std::string output = lossy_utf8(run.output.stdout_bytes);
      LintOutcome outcome;
      outcome.warning_count = count_warnings(output);
      outcome.score = lint_score(outcome.warning_count, config.max_warnings);
      outcome.warnings = lint_warnings(output, path, kMaxKeptLintWarnings);
      return outcome;
    }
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
