// RunChoices: what the teacher chooses about a grading run, whichever way
// they ask (the command line's options, the module's keyword arguments):
// the default time limit, the interpreter, the sandbox, the fast path, the
// hash seed, exact names and the grading curve. Each front end reads its
// own syntax into one RunChoices; grading_options turns it, with where the
// students and specifications are, into the run's GradingOptions, so that
// a new choice is added here and in grading_options once and reaches both
// front ends alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/submission_layout.h"
#include "results/grading_policy.h"
#include "run/grading_run.h"
#include "sandbox/jail.h"

namespace tf {

struct RunChoices {
  /// Seconds; the limit of a case without its own.
  uint64_t timeout = 10;
  /// Interpreter name or path for students' code.
  std::string python = "python3";
  /// The curve grade_reports applies once the run is over; "auto" grades
  /// by points when a specification declares them, linear otherwise.
  GradingCurve policy = GradingCurve::kAuto;
  /// How students' code is isolated.
  SandboxMode sandbox = SandboxMode::kAuto;
  /// Warm interpreters per student (true) or one interpreter per case
  /// (false). Unset: the fast path, the tool's default.
  std::optional<bool> fast;
  /// What a student's cases share: kStudent runs them one after another
  /// in one interpreter per student, checked between cases.
  Isolation isolation = Isolation::kCase;
  /// PYTHONHASHSEED of every student child: the same seed grades the same
  /// class the same way every time.
  uint32_t seed = 0;
  /// Every specification's file and functions by their exact names only.
  bool exact_names = false;
};

/// Where a run's students and specifications are.
struct RunInputs {
  std::vector<std::string> submissions;
  std::string tests;
  SubmissionLayout layout = SubmissionLayout::kFlat;
};

/// The options of a run over `inputs` as `choices` ask. The caller adds
/// what only it knows: the students to narrow to, the interrupt poll and
/// the progress callback.
GradingOptions grading_options(const RunChoices& choices, RunInputs inputs);

}  // namespace tf
