#include "run/orchestrator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "run/run_test_support.h"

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

TEST(RunAll, FailingTaskLeavesOnlyItsStudentOut) {
  CancelToken cancel;
  RunSettings settings;
  settings.cancel = &cancel;
  settings.default_timeout = 7;
  settings.student = [&cancel](const PythonExecutor& py, const std::string& id, const std::vector<StudentFile>& files,
                        const std::vector<TestSpec>& specs, uint64_t timeout) {
    if (id == "bob") throw std::runtime_error("boom");
    EXPECT_EQ(timeout, 7u);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(specs.size(), 1u);
    EXPECT_EQ(py.cancel, &cancel);  // every child of the task watches the run's token
    return report_for(id);
  };
  std::vector<TestSpec> specs(1);
  RunAllResult r = run_all(students({"alice", "bob", "carol"}), specs, testing::test_executor(), settings);
  ASSERT_EQ(r.reports.size(), 2u);
  EXPECT_TRUE(r.reports.count("alice") && r.reports.count("carol"));
  EXPECT_EQ(r.reports.at("carol").student_id, "carol");
}

TEST(RunAll, ConcurrencyLimitBoundsStudentsInFlight) {
  for (size_t limit : {1u, 2u}) {
    CancelToken cancel;
    std::atomic<int> running{0}, peak{0};
    RunSettings settings;
    settings.cancel = &cancel;
    settings.concurrency_limit = limit;
    settings.student = [&](const PythonExecutor&, const std::string& id, auto&&...) {
      int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --running;
      return report_for(id);
    };
    RunAllResult r = run_all(students({"a", "b", "c", "d", "e"}), {}, testing::test_executor(), settings);
    EXPECT_EQ(r.reports.size(), 5u);
    EXPECT_LE(peak.load(), static_cast<int>(limit));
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
