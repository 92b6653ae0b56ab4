// Shared core header: a small libpq connection pool whose work runs on its own thread pool.
#pragma once

#include "pg.hpp"
#include "run_blocking.hpp"

#include <boost/asio/thread_pool.hpp>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quelvar::gateway {

// Connections are opened lazily and reused; `size` bounds both the connections and the worker
// threads, so a worker never waits long for a connection.
class DbPool {
public:
  DbPool(std::string conninfo, std::size_t size);
  DbPool(const DbPool &) = delete;
  DbPool &operator=(const DbPool &) = delete;
  ~DbPool();

  // Runs fn(PgConn&) on a worker with a pooled, connected connection and co_awaits the result.
  // Throws std::runtime_error("database unavailable: ...") when no connection can be made.
  // Not a coroutine (see run_blocking): fn is moved straight into the job.
  template <class F> auto run(F fn) -> boost::asio::awaitable<std::invoke_result_t<F, PgConn &>> {
    return run_blocking(workers_, [this, fn = std::move(fn)]() mutable {
      Lease lease(*this);
      return fn(lease.conn());
    });
  }

  boost::asio::thread_pool &workers() { return workers_; }
  const std::string &conninfo() const { return conninfo_; }

private:
  // A connection borrowed for the duration of one job.
  class Lease {
  public:
    explicit Lease(DbPool &pool);
    ~Lease();
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    PgConn &conn() { return conn_; }

  private:
    DbPool &pool_;
    PgConn conn_;
  };

  std::string conninfo_; // immutable after construction
  std::size_t size_;     // immutable after construction
  std::mutex mutex_;     // guards idle_ and open_
  std::condition_variable released_;
  std::vector<PgConn> idle_; // guarded by mutex_
  std::size_t open_ = 0;     // connections in existence; guarded by mutex_
  boost::asio::thread_pool workers_;
};

} // namespace quelvar::gateway
