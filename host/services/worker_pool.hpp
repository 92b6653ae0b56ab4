#pragma once
// A fixed set of threads for blocking service work (files, opening, notifications), so
// the main thread never waits on the disk or on another process.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quelvar::host {

class WorkerPool {
public:
  explicit WorkerPool(std::size_t threads);
  /// Runs every task still queued, then joins. Must not run on a pool thread.
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  /// Queues `task`; tasks may run in any order and at the same time. Any thread.
  void post(std::function<void()> task);

private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_; ///< guarded by `mutex_`
  bool stopping_ = false;                   ///< guarded by `mutex_`
  std::vector<std::thread> threads_;        ///< immutable after construction
};

} // namespace quelvar::host
