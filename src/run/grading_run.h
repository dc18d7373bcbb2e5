// run_grading: the whole run behind the module's `run` and `grade`:
// discovery, the tests directory, the interpreter, then every student
// against every specification. grade_reports applies a grading curve and
// orders the reports by student id.
//
// Thread safety: blocks its caller for the whole run; `interrupted` is
// polled on the calling thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/expected.h"
#include "discovery/submission_layout.h"
#include "interpreter/student_interpreter.h"
#include "sandbox/jail.h"
#include "results/grading_policy.h"
#include "results/student_report.h"

namespace tf {

struct GradingRunResult {
  std::map<std::string, StudentReport> reports;
  bool interrupted = false;  // the caller asked to stop: reports are empty
  /// "graded without a sandbox: <reason>" when student code ran without the
  /// namespace jail (none was asked for, or the machine cannot make one);
  /// empty when every child was jailed. Reports show it to the teacher.
  std::string sandbox_notice;
  /// What the run could not do as asked but went on without, one sentence
  /// each, for the caller to show: what the sandbox lacks, a student whose
  /// task failed (its report holds the error).
  std::vector<std::string> warnings;
  /// What discovery passed over or refused (files no student could be
  /// given, archives unreadable or cut short, links refused), one sentence
  /// each, kept apart from `warnings` because callers show them the way
  /// discovery's lines have always read. Set even when no student is left.
  std::vector<std::string> discovery_warnings;
};

/// Called on the calling thread as each student finishes: (students done,
/// students in the run, the id of the one that just finished, its report or
/// null when its task failed). The report is only valid during the call.
using ProgressFn =
    std::function<void(size_t done, size_t total, const std::string& student_id, const StudentReport* report)>;

/// What a grading run is asked to do.
struct GradingOptions {
  std::vector<std::string> submissions;
  /// How the submission folders map files to students; the reports carry
  /// the display names the layout finds.
  SubmissionLayout layout = SubmissionLayout::kFlat;
  std::string tests;
  /// Seconds; the limit of a case without its own, of a setup call and of a
  /// chain.
  uint64_t default_timeout = 10;
  /// Interpreter name or path for every child.
  std::string python = "python3";
  /// How student children are isolated: kAuto uses namespaces where the
  /// host allows them (one warning naming what is missing otherwise),
  /// kNamespaces refuses to run without them.
  SandboxMode sandbox = SandboxMode::kAuto;
  /// Each student's cases run in a warm interpreter of their own that forks
  /// one child per case: the same reports, a fraction of the time.
  bool fast = false;
  /// kStudent: each student's cases run one after another in one
  /// interpreter of their own, checked for traces between cases; `fast`
  /// then does not matter.
  Isolation isolation = Isolation::kCase;
  /// PYTHONHASHSEED of every student child (and warm server): fixed for the
  /// run, so that grading the same class twice gives the same results.
  uint32_t hash_seed = 0;
  /// Every specification looks its file and functions up by exact name, as
  /// `exact_names = true` in its [meta] table asks.
  bool exact_names = false;
  /// When set, only these of the discovered students run; an id that
  /// discovery does not find is an error.
  std::optional<std::set<std::string>> students;
  /// Polled on the calling thread a few times a second; true interrupts.
  std::function<bool()> interrupted;
  /// Optional; see ProgressFn.
  ProgressFn progress;
};

/// Errors are the texts of discovery and specification loading errors,
/// "no submission of student {}" for a requested student not found, and the
/// text of a PreparationError (run/case_preparation.h: a reference solution
/// or oracle that failed before any student ran, with the reference's
/// traceback). A run without students starts no process.
Expected<GradingRunResult> run_grading(const GradingOptions& options);

/// Grades every report along `curve` over 60 to 100 and returns them
/// sorted by student id.
std::vector<StudentReport> grade_reports(std::map<std::string, StudentReport> reports, GradingCurve curve);

}  // namespace tf
