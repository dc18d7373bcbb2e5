// WorkerPool: a fixed set of worker threads running queued tasks in
// submission order. The runtime of a grading run: student tasks are queued
// up front and picked up as workers free; each worker drives one student
// task at a time, blocked in that task's child-process poll loops.
//
// Thread safety: submit() may be called from any thread. The destructor
// waits for every queued task to finish, then joins the workers. Tasks must
// not throw (the orchestrator wraps them).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tf {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

/// Processors this process may run on (its CPU affinity), or `fallback`
/// when that cannot be determined.
size_t available_processors(size_t fallback);

}  // namespace tf
