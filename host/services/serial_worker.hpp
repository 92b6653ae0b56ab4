#pragma once
// One thread that runs its tasks strictly in the order they were posted.
//
// The thread shares only `State` with the object, through a shared pointer, so the object
// may be destroyed on any thread, its own included: from another thread the destructor
// lets the queue drain and joins; from a task of its own it detaches, and the thread ends
// after that task with the state kept alive by itself.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quelvar::host {

class SerialWorker {
public:
  explicit SerialWorker(std::string name);
  ~SerialWorker();
  SerialWorker(const SerialWorker &) = delete;
  SerialWorker &operator=(const SerialWorker &) = delete;

  /// Queues `task` behind every task posted before it. Any thread. A task must not throw;
  /// one that does is caught and dropped so the queue keeps going.
  void post(std::function<void()> task);
  /// Queues `task` once `delay` has passed, behind every task posted before then. Any
  /// thread. Delayed tasks still waiting when the worker is destroyed are dropped.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task);

private:
  using Clock = std::chrono::steady_clock;
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;                         ///< guarded by `mutex`
    std::multimap<Clock::time_point, std::function<void()>> delayed; ///< guarded by `mutex`
    bool stopping = false;                                           ///< guarded by `mutex`
  };
  static void run(const std::shared_ptr<State> &state);

  std::shared_ptr<State> state_; ///< shared with the thread; immutable pointer
  std::thread thread_;           ///< joined or detached by the destructor
};

} // namespace quelvar::host
