/*
 * Runs posted tasks on a fixed number of threads: post() appends to the queue and wakes one
 * thread, and each thread loops in run(), taking from the front.
 */
#include "host/services/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace quelvar::host {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { run(); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &t : threads_) {
    t.join();
  }
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      // The wait ends with an empty queue only when stopping, so queued work is finished first.
      if (tasks_.empty()) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      // The mutex is free here, so a task may itself call post().
      task();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[HostServices] pool task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[HostServices] pool task failed\n");
    }
  }
}

} // namespace quelvar::host
