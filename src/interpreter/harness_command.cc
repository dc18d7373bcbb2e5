/*
 * Recognizes a harness command by the layout of its arguments and recovers the program text and
 * where the program's own arguments begin. HarnessCommand::argv later reads from that index, so it
 * must be given the same command.
 */
#include "interpreter/harness_command.h"

#include <algorithm>

#include "interpreter/python_executor.h"

namespace tf {
namespace {

// The interpreter's options every harness command starts with: isolated,
// no bytecode; then "-c" and a text, or a compiled harness file.
constexpr size_t kOptionArgs = 2;

/// `path` is `dir` or lies below it.
bool within(const std::string& path, const std::string& dir) {
  // The character after the prefix must be a slash: "/a/bc" is not within "/a/b", while "/a/b/c"
  // is.
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

}  // namespace

std::vector<std::string> HarnessCommand::argv(const Command& cmd) const {
  std::vector<std::string> out{argv0};
  for (size_t i = first_arg; i < cmd.args().size(); ++i) out.push_back(cmd.args()[i]);
  return out;
}

std::optional<HarnessCommand> harness_command_of(const Command& cmd, const std::string& python_path,
                                                 const HarnessPrograms* programs) {
  const auto& args = cmd.args();
  // The size test stands before the element tests, so a short argument list is never indexed.
  if (cmd.program() != python_path || args.size() <= kOptionArgs || args[0] != kIsolationOption || args[1] != "-B") {
    return std::nullopt;
  }
  if (args[kOptionArgs] == "-c") {
    if (args.size() <= kOptionArgs + 1) return std::nullopt;
    // The text points into the command's own arguments, so the command must outlive the result.
    // Here the text is argument 3 and the program's arguments start at 4; in the file form they
    // start at 3.
    return HarnessCommand{&args[kOptionArgs + 1], "-c", kOptionArgs + 2};
  }
  const std::string* text = programs ? programs->text_of(args[kOptionArgs]) : nullptr;
  if (!text) return std::nullopt;
  return HarnessCommand{text, args[kOptionArgs], kOptionArgs + 1};
}

bool all_within(const std::vector<std::string>& paths, const std::vector<std::string>& dirs) {
  return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
    return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& dir) { return within(path, dir); });
  });
}

}  // namespace tf
