#include "run/lint_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "json/json_text.h"

namespace tf {
namespace {

/// Words of a command line split at runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text) {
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

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

}  // namespace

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

double run_lint(const LintConfig& config, const std::filesystem::path& file, ProcessRunner& runner,
                const CancelToken* cancel, uint64_t timeout_secs) {
  std::vector<std::string> words = split_words(config.command);
  if (words.empty()) return 100.0;
  struct stat st;
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return lint_score(0, config.max_warnings);
  std::string path = path_text(file);
  Command cmd(replace_all(words[0], "{file}", path));
  for (size_t i = 1; i < words.size(); ++i) cmd.arg(replace_all(words[i], "{file}", path));
  ChildRunOutcome run = runner.run(cmd, Deadline::after_seconds(timeout_secs), cancel);
  if (run.status != RunStatus::kFinished) return lint_score(0, config.max_warnings);
  return lint_score(count_warnings(lossy_utf8(run.output.stdout_bytes)), config.max_warnings);
}

}  // namespace tf
