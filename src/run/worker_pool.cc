/*
 * Threads share one queue under one mutex: submit() appends and wakes a worker, work() takes from
 * the front, and destruction drains the queue before joining.
 */
#include "run/worker_pool.h"

#include <sched.h>

namespace tf {

WorkerPool::WorkerPool(size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    // Set under the mutex, so a worker that has just checked the flag cannot fall asleep after
    // missing the wake-up.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so other workers can take tasks meanwhile and the task itself may call
    // submit().
    task();
  }
}

size_t available_processors(size_t fallback) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return fallback;
  int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<size_t>(n) : fallback;
}

}  // namespace tf
