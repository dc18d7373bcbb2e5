#include "run/orchestrator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "run/student_run.h"
#include "run/worker_pool.h"

namespace tf {
namespace {

// Students in flight when the processor count cannot be determined.
constexpr size_t kFallbackWorkers = 4;
// How often the waiting caller checks for an interrupt.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

/// Where a student task leaves its report; the caller waits on `done`.
struct TaskSlot {
  std::string student_id;
  bool finished = false;
  std::optional<StudentReport> report;
  /// Why the task failed, when it did: "Grading student <id> failed: ...".
  std::string warning;
};

/// Completion shared by the caller and the tasks: the only shared state of a
/// run. Tasks append their slot to `finished` in the
/// order they end; the caller takes them from there.
struct Completion {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<const TaskSlot*> finished;
};

/// The report of a student whose task failed with an exception: one result
/// holding one `error` case that carries the exception's text.
StudentReport failed_task_report(const std::string& student_id, const std::string& what) {
  CaseResult failure;
  failure.case_name = "student task";
  failure.status = TestStatus::kError;
  failure.failure = FailureDetail{"Grading failed: " + what, ""};
  StudentReport report;
  report.student_id = student_id;
  report.backend_name = "python";
  report.test_results.push_back(TestResult{"run", {std::move(failure)}});
  return report;
}

/// One student's task on its own copies of the executor, files and
/// specifications. An exception from the task becomes the failure report
/// and `warning`; nullopt only when not even that can be made (no memory).
std::optional<StudentReport> run_task(const StudentFn& student, const PythonExecutor& executor, CancelToken* cancel,
                                      const std::string& student_id, const std::vector<StudentFile>& files,
                                      const std::vector<TestSpec>& specs, uint64_t default_timeout,
                                      std::string& warning) noexcept {
  try {
    std::string what;
    try {
      PythonExecutor own = executor;
      own.python_path = resolve_python_path(executor.python_path);
      if (cancel != nullptr) own.cancel = cancel;
      std::vector<TestSpec> own_specs = specs;
      std::vector<StudentFile> own_files = files;
      return student(own, student_id, own_files, own_specs, default_timeout);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "unknown exception";
    }
    warning = "Grading student " + student_id + " failed: " + what;
    return failed_task_report(student_id, what);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

RunAllResult run_all(const std::map<std::string, std::vector<StudentFile>>& submissions,
                     const std::vector<TestSpec>& specs, const PythonExecutor& executor, const RunSettings& settings) {
  RunAllResult result;
  if (submissions.empty()) return result;
  size_t workers = settings.concurrency_limit.value_or(available_processors(kFallbackWorkers));
  if (workers == 0) workers = 1;
  StudentFn student = settings.student ? settings.student : StudentFn(run_student);
  CancelToken* cancel = settings.cancel;

  Completion completion;
  std::vector<std::unique_ptr<TaskSlot>> slots;
  {
    WorkerPool pool(std::min(workers, submissions.size()));
    for (const auto& [id, files] : submissions) {
      slots.push_back(std::make_unique<TaskSlot>());
      TaskSlot* slot = slots.back().get();
      slot->student_id = id;
      const std::vector<StudentFile>* student_files = &files;
      pool.submit([&, slot, student_files] {
        std::optional<StudentReport> report;
        if (cancel == nullptr || !cancel->cancelled()) {
          report = run_task(student, executor, cancel, slot->student_id, *student_files, specs,
                            settings.default_timeout, slot->warning);
        }
        std::lock_guard<std::mutex> lock(completion.mu);
        slot->report = std::move(report);
        slot->finished = true;
        completion.finished.push_back(slot);
        completion.cv.notify_all();
      });
    }
    // Await the tasks as they finish, reporting progress and watching for
    // an interrupt meanwhile.
    size_t done = 0;
    std::unique_lock<std::mutex> lock(completion.mu);
    while (done < slots.size()) {
      if (completion.finished.empty()) completion.cv.wait_for(lock, kInterruptPoll);
      while (!completion.finished.empty()) {
        const TaskSlot* slot = completion.finished.front();
        completion.finished.pop_front();
        ++done;
        if (settings.progress && !result.interrupted) {
          lock.unlock();
          settings.progress(done, slots.size(), slot->student_id, slot->report ? &*slot->report : nullptr);
          lock.lock();
        }
      }
      if (!result.interrupted && settings.interrupted) {
        lock.unlock();
        if (settings.interrupted()) {
          result.interrupted = true;
          if (cancel != nullptr) cancel->cancel();
        }
        lock.lock();
      }
    }
  }  // the pool joins its workers here
  if (result.interrupted) return result;
  for (auto& slot : slots) {
    if (slot->report) result.reports.insert_or_assign(slot->student_id, std::move(*slot->report));
    if (!slot->warning.empty()) result.warnings.push_back(std::move(slot->warning));
  }
  return result;
}

}  // namespace tf
