// Shared core header: a thread pool for work that must never hold up the pools serving sign-in
// and the REST routes (password hashing, calls to outside services), with its own limit on the
// jobs it holds at once, running and waiting together. A job beyond the limit is refused at once
// (PoolBusy) instead of queued, so a flood of one kind of request is answered quickly and costs
// every other route nothing.
#pragma once

#include "run_blocking.hpp"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

namespace quelvar::gateway {

// Thrown by BoundedPool::run when the pool already holds its limit of jobs; the function and
// storage routes answer it 503.
class PoolBusy : public std::runtime_error {
public:
  PoolBusy() : std::runtime_error("The server is busy, please try again shortly") {}
};

// Counts admitted jobs against a limit (the pure part of BoundedPool).
class Admission {
public:
  explicit Admission(std::size_t limit) : limit_(limit) {}
  // Takes a place when one is free.
  bool try_enter() {
    std::size_t held = held_.load();
    while (held < limit_)
      if (held_.compare_exchange_weak(held, held + 1))
        return true;
    return false;
  }
  void leave() { held_.fetch_sub(1); }
  std::size_t held() const { return held_.load(); }

private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

class BoundedPool {
public:
  BoundedPool(std::size_t threads, std::size_t max_jobs)
      : workers_(threads), admission_(max_jobs) {}
  BoundedPool(const BoundedPool &) = delete;
  BoundedPool &operator=(const BoundedPool &) = delete;
  ~BoundedPool() { workers_.join(); }

  // Runs fn() on the pool and co_awaits its result; throws PoolBusy when the pool is full.
  // Not a coroutine, like run_blocking: the caller co_awaits the answer at once.
  template <class F> auto run(F fn) -> boost::asio::awaitable<std::invoke_result_t<F>> {
    if (!admission_.try_enter())
      throw PoolBusy();
    return run_blocking(workers_, [this, fn = std::move(fn)]() mutable {
      const Leave leave{admission_};
      return fn();
    });
  }

private:
  struct Leave {
    Admission &admission;
    ~Leave() { admission.leave(); }
  };

  boost::asio::thread_pool workers_;
  Admission admission_;
};

} // namespace quelvar::gateway
