/*
 * Runs posted tasks one at a time on a thread of its own. Callers add to the queue or to the
 * delayed map under the mutex and wake the thread, which moves due tasks into the queue and runs
 * them from the front. Destruction sets a flag that ends the loop once the queue is empty.
 */
#include "host/services/serial_worker.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace quelvar::host {

SerialWorker::SerialWorker(std::string name) : state_(std::make_shared<State>()) {
  thread_ = std::thread([state = state_, name = std::move(name)] {
    // Names the thread in debuggers and `top -H` (the kernel keeps 15 characters).
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    run(state);
  });
}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex so the thread cannot test the flag, miss the notification and then sleep
    // for good.
    state_->stopping = true;
  }
  state_->wake.notify_all();
  // A thread cannot join itself, so a worker destroyed by its own task lets the thread go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else if (thread_.joinable()) {
    thread_.join();
  }
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

void SerialWorker::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->delayed.emplace(Clock::now() + delay, std::move(task));
  }
  // The new task may be due before the one the thread is waiting for, so the wait has to be worked
  // out again.
  state_->wake.notify_one();
}

void SerialWorker::run(const std::shared_ptr<State> &state) {
  for (;;) {
    // Declared inside the loop so that whatever the task captured is released, without the lock,
    // before the next wait.
    std::function<void()> task;
    {
      std::unique_lock lock(state->mutex);
      for (;;) {
        // Delayed tasks that are due join the queue in the order of their time.
        const auto now = Clock::now();
        // If tasks due at 10 and 20 ms find the thread busy until 30, both join in that order
        // behind those already posted. Once stopping, none are moved, so only the queue drains.
        while (!state->stopping && !state->delayed.empty() &&
               state->delayed.begin()->first <= now) {
          state->tasks.push_back(std::move(state->delayed.begin()->second));
          state->delayed.erase(state->delayed.begin());
        }
        if (state->stopping || !state->tasks.empty()) {
          break;
        }
        if (state->delayed.empty()) {
          state->wake.wait(lock);
        } else {
          state->wake.wait_until(lock, state->delayed.begin()->first);
        }
      }
      if (state->tasks.empty()) {
        return; // stopping and drained
      }
      // Taken out under the lock but run without it, so a task may post to this same worker.
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    try {
      task();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[HostServices] worker task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "[HostServices] worker task failed\n");
    }
  }
}

} // namespace quelvar::host
