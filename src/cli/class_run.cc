#include "cli/class_run.h"

#include <unistd.h>

#include <memory>

#include "cli/progress_display.h"
#include "run/grading_run.h"

namespace tf {

Expected<ClassRun> run_class(const ClassRunRequest& request, const RunOptions& options, const TestSuite& suite,
                             const InterruptSignal& interrupt) {
  uint64_t cases_per_student = 0;
  for (const SpecScores& spec : suite.scores.specs()) cases_per_student += spec.cases.size();
  std::unique_ptr<ProgressDisplay> progress;
  if (request.show_progress) {
    progress = std::make_unique<ProgressDisplay>(stderr, ::isatty(STDERR_FILENO) == 1, cases_per_student);
  }

  GradingOptions grading;
  grading.submissions = request.submissions;
  grading.layout = request.layout;
  grading.tests = request.tests;
  grading.default_timeout = options.timeout;
  grading.python = options.python;
  grading.sandbox = options.sandbox;
  // The tool grades the fast way unless told not to.
  grading.fast = options.fast.value_or(true);
  grading.hash_seed = options.seed;
  grading.exact_names = options.exact_names;
  grading.students = request.students;
  grading.interrupted = [&] {
    // The run polls a few times a second: the moment to redraw as well.
    if (progress) progress->tick();
    return interrupt.raised();
  };
  grading.progress = [&](size_t done, size_t total, const std::string&, const StudentReport* report) {
    if (progress) progress->student_done(done, total, report);
  };
  auto run = run_grading(grading);
  if (progress) progress->finish();
  if (!run) return unexpected(run.error());
  if (run->interrupted || interrupt.raised()) return ClassRun{{}, true};
  return ClassRun{grade_reports(std::move(run->reports), options.policy), false};
}

}  // namespace tf
