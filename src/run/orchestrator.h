// The run orchestrator: runs every student against every specification,
// with a bounded number of students in flight, and collects one
// StudentReport per student.
//
// Every student task is queued up front on a pool of worker threads; the
// caller collects them in the order they finish, reporting progress. The
// pool's size (the processors available to the process, 4 when unknown,
// unless a limit is given) bounds how many students run at once. A task
// copies the specifications only once a worker runs it, so waiting tasks
// cost nothing but their id and files.
// A task that fails with an exception still gives its student a report: one
// result named "run" holding one `error` case whose message is the
// exception's text, and the result's warnings name the student for the
// caller to show. No student vanishes from the results.
//
// Interrupts: while the calling thread waits it polls `interrupted`; when
// that returns true the cancel token fires, every running child is killed
// and reaped, no further student starts, the workers are joined and the
// result says it was interrupted. No process started by the run outlives
// the call.
//
// Thread safety: run_all blocks its caller; the student function runs on
// worker threads and must not touch shared mutable state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discovery/student_file.h"
#include "process/cancel_token.h"
#include "interpreter/python_executor.h"
#include "results/student_report.h"
#include "spec/test_spec.h"

namespace tf {

/// What one student task runs: (executor, id, files, specs, default timeout).
using StudentFn = std::function<StudentReport(const PythonExecutor&, const std::string&,
                                              const std::vector<StudentFile>&, const std::vector<TestSpec>&, uint64_t)>;

struct RunSettings {
  std::optional<size_t> concurrency_limit;
  uint64_t default_timeout = 10;
  /// Fired on interrupt; every child of the run watches it. Required.
  CancelToken* cancel = nullptr;
  /// Polled by the waiting caller a few times a second; true interrupts.
  std::function<bool()> interrupted;
  /// Called on the waiting caller's thread as each student finishes, in
  /// finishing order: (students done, students in the run, that student's
  /// id, that student's report or null when the task failed).
  std::function<void(size_t, size_t, const std::string&, const StudentReport*)> progress;
  /// The per-student work; run_student unless a test substitutes it.
  StudentFn student;
};

struct RunAllResult {
  std::map<std::string, StudentReport> reports;
  bool interrupted = false;
  /// "Grading student <id> failed: <what>" for each task that failed, in
  /// the order of the students' ids.
  std::vector<std::string> warnings;
};

RunAllResult run_all(const std::map<std::string, std::vector<StudentFile>>& submissions,
                     const std::vector<TestSpec>& specs, const PythonExecutor& executor, const RunSettings& settings);

}  // namespace tf
