#include "run/orchestrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "run/run_test_support.h"
#include "stderr_capture.h"

namespace tf {
namespace {

using Submissions = std::map<std::string, std::vector<StudentFile>>;

Submissions students(std::initializer_list<const char*> ids) {
  Submissions s;
  for (const char* id : ids) s[id] = {StudentFile{std::string(id) + "_hw.py", "python"}};
  return s;
}

StudentReport report_for(const std::string& id) {
  StudentReport r;
  r.student_id = id;
  r.backend_name = "python";
  return r;
}

TEST(RunAll, NoStudentsNoTasks) {
  CancelToken cancel;
  std::atomic<int> calls{0};
  RunSettings settings;
  settings.cancel = &cancel;
  settings.student = [&](auto&&...) {
    ++calls;
    return StudentReport{};
  };
  RunAllResult r = run_all({}, {}, testing::test_executor(), settings);
  EXPECT_TRUE(r.reports.empty());
  EXPECT_FALSE(r.interrupted);
  EXPECT_EQ(calls.load(), 0);
}

TEST(RunAll, ProgressCountsEveryStudentOnTheCallingThread) {
  CancelToken cancel;
  RunSettings settings;
  settings.cancel = &cancel;
  settings.student = [](const PythonExecutor&, const std::string& id, auto&&...) { return report_for(id); };
  const auto caller = std::this_thread::get_id();
  std::vector<size_t> done_counts;
  std::set<std::string> seen;
  settings.progress = [&](size_t done, size_t total, const std::string& id, const StudentReport* report) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->student_id, id);
    EXPECT_EQ(total, 3u);
    done_counts.push_back(done);
    seen.insert(id);
  };
  RunAllResult r = run_all(students({"alice", "bob", "carol"}), {}, testing::test_executor(), settings);
  EXPECT_EQ(r.reports.size(), 3u);
  EXPECT_EQ(done_counts, (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(seen, (std::set<std::string>{"alice", "bob", "carol"}));
}

// A task that throws must not make its student vanish from the results
// without a word: the teacher would silently lose a student's grade. The
// student keeps a report holding one error case with the exception's text,
// and the result carries a warning naming the student for the caller.
TEST(RunAll, FailingTaskStillReportsItsStudentWithTheError) {
  CancelToken cancel;
  RunSettings settings;
  settings.cancel = &cancel;
  settings.default_timeout = 7;
  settings.student = [&cancel](const PythonExecutor& py, const std::string& id, const std::vector<StudentFile>& files,
                               const std::vector<TestSpec>& specs, uint64_t timeout) -> StudentReport {
    if (id == "bob") throw std::runtime_error("boom");
    if (id == "dave") throw 42;
    EXPECT_EQ(timeout, 7u);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(specs.size(), 1u);
    EXPECT_EQ(py.cancel, &cancel);  // every child of the task watches the run's token
    return report_for(id);
  };
  std::vector<TestSpec> specs(1);
  testing::StderrCapture capture;
  RunAllResult r = run_all(students({"alice", "bob", "carol", "dave"}), specs, testing::test_executor(), settings);
  EXPECT_EQ(capture.text(), "") << "the caller decides where warnings go";
  ASSERT_EQ(r.reports.size(), 4u);
  EXPECT_TRUE(r.reports.at("alice").test_results.empty());
  EXPECT_EQ(r.reports.at("carol").student_id, "carol");
  struct Failed {
    const char* id;
    const char* message;
  } failed[] = {{"bob", "Grading failed: boom"}, {"dave", "Grading failed: unknown exception"}};
  for (const Failed& f : failed) {
    const StudentReport& report = r.reports.at(f.id);
    EXPECT_EQ(report.student_id, f.id);
    ASSERT_EQ(report.test_results.size(), 1u) << f.id;
    EXPECT_EQ(report.test_results[0].spec_name, "run");
    ASSERT_EQ(report.test_results[0].cases.size(), 1u) << f.id;
    const CaseResult& c = report.test_results[0].cases[0];
    EXPECT_EQ(c.status, TestStatus::kError);
    ASSERT_TRUE(c.failure.has_value());
    EXPECT_EQ(c.failure->message, f.message);
    EXPECT_EQ(report.total_passed(), 0u);
    EXPECT_EQ(report.total_cases(), 1u);
  }
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"Grading student bob failed: boom",
                                                   "Grading student dave failed: unknown exception"}));
}

/// Lets tasks through only once `needed` of them are waiting inside it at
/// the same time; later arrivals pass straight through.
class Gate {
 public:
  explicit Gate(int needed) : needed_(needed) {}

  /// False when the gate did not open within the guard time: fewer than
  /// `needed` tasks were ever in flight at once.
  bool arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mu_);
    if (++arrived_ >= needed_) cv_.notify_all();
    // A guard against hanging the suite, not a synchronisation: the gate
    // opens as soon as enough tasks are in.
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= needed_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  const int needed_;
};

TEST(RunAll, ConcurrencyLimitIsReachedAndNeverExceeded) {
  for (size_t limit : {1u, 2u, 3u}) {
    SCOPED_TRACE(limit);
    CancelToken cancel;
    Gate gate(static_cast<int>(limit));
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> gate_opened{true};
    RunSettings settings;
    settings.cancel = &cancel;
    settings.concurrency_limit = limit;
    settings.student = [&](const PythonExecutor&, const std::string& id, auto&&...) {
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // The first `limit` students wait here for each other: the gate opens
      // only if that many run at the same time.
      if (!gate.arrive_and_wait()) gate_opened = false;
      --running;
      return report_for(id);
    };
    RunAllResult r = run_all(students({"a", "b", "c", "d", "e", "f"}), {}, testing::test_executor(), settings);
    EXPECT_EQ(r.reports.size(), 6u);
    EXPECT_TRUE(gate_opened.load());
    EXPECT_EQ(peak.load(), static_cast<int>(limit));
  }
}

TEST(RunAll, InterruptStopsRunningAndPendingStudents) {
  CancelToken cancel;
  std::atomic<int> started{0};
  RunSettings settings;
  settings.cancel = &cancel;
  settings.concurrency_limit = 1;
  auto begin = std::chrono::steady_clock::now();
  settings.interrupted = [&] { return std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(200); };
  settings.student = [&](const PythonExecutor& py, const std::string& id, auto&&...) {
    ++started;
    // A long child that only the cancel token can stop.
    Command sleeper(TF_TEST_PYTHON);
    sleeper.arg("-c").arg("import time; time.sleep(30)");
    ChildRunOutcome run = py.runner->run(sleeper, Deadline::never(), py.cancel);
    EXPECT_EQ(run.status, RunStatus::kCancelled);
    return report_for(id);
  };
  RunAllResult r = run_all(students({"a", "b", "c"}), {}, testing::test_executor(), settings);
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_TRUE(r.interrupted);
  EXPECT_TRUE(r.reports.empty());
  EXPECT_EQ(started.load(), 1);
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tf
