// StudentInterpreter: how one student's cases reach an interpreter. Every
// case is a command of the student's PythonExecutor (a harness or a whole
// program); an implementation runs it its own way under the case's deadline
// and output bounds, or gives it back for a fresh child of its own. There is
// one implementation per way of running a student's cases:
//   FreshInterpreter   a new interpreter per case (the default);
//   WarmInterpreter    one warm interpreter per student forks a child per
//                      case (fast mode);
//   SharedInterpreter  one interpreter per student runs the cases one after
//                      another in itself, checked for traces between cases
//                      (isolation "student").
// run_student picks one per student and sets it on its executor, whose
// spawn_with_timeout sends every case through it.
//
// Thread safety: an interpreter belongs to the thread that grades its
// student.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/enum_names.h"
#include "process/command.h"
#include "process/process_runner.h"

namespace tf {

/// What a student's cases share: nothing (kCase: each case starts from a
/// fresh or forked interpreter) or one interpreter (kStudent).
enum class Isolation { kCase, kStudent };

/// The names of the isolations, as the command line and the module take
/// them.
inline constexpr EnumNames<Isolation, 2> kIsolationNames{{"case", "student"}};

class StudentInterpreter {
 public:
  virtual ~StudentInterpreter() = default;

  /// Runs `cmd` as one case with a deadline of `timeout_secs` seconds from
  /// the case's start, showing `visible` (absolute paths) in the jail; or
  /// returns nullopt when the caller must run it in a fresh child.
  virtual std::optional<ChildRunOutcome> run(const Command& cmd, uint64_t timeout_secs,
                                             const std::vector<std::string>& visible) = 0;
};

}  // namespace tf
