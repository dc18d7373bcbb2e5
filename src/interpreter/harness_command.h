// HarnessCommand: what a command of a PythonExecutor runs, read back from
// the command, for the interpreters that run cases in a server of their own
// instead of starting the command (WarmInterpreter, SharedInterpreter). A
// harness command is "-sP -B -c <text> <args>", or "-sP -B <file> <args>"
// with a file of the run's compiled harnesses (HarnessPrograms); the server
// gives the case the same sys.argv as the command would.
//
// Thread safety: free functions of their arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/harness_programs.h"
#include "process/command.h"

namespace tf {

struct HarnessCommand {
  /// The program text (the command's own, or the compiled file's source).
  const std::string* text;
  /// sys.argv[0]: "-c", or the compiled file's path.
  std::string argv0;
  /// The index in the command's arguments of the program's first argument.
  size_t first_arg;

  /// sys.argv of the program.
  std::vector<std::string> argv(const Command& cmd) const;
};

/// The program `cmd` runs when it is a harness command of the interpreter
/// `python_path` (with `programs` when not null); nullopt for any other
/// command.
std::optional<HarnessCommand> harness_command_of(const Command& cmd, const std::string& python_path,
                                                 const HarnessPrograms* programs);

/// Whether every path of `paths` is one of `dirs` or lies below one.
bool all_within(const std::vector<std::string>& paths, const std::vector<std::string>& dirs);

}  // namespace tf
