// Shared core header: a small libpq connection pool whose work runs on its own thread pool.
#pragma once

#include "async_pg.hpp"
#include "connection_budget.hpp"
#include "pg.hpp"
#include "run_blocking.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quelvar::gateway {

// How long a request waits for one of its HTTP thread's own connections, all busy, before it
// goes to the pool's workers instead. Handed over by the request before it on the same thread,
// a connection costs no thread wake-up; the limit keeps statements that hold every connection
// of a thread (a lock wait, a slow function) from holding up the requests queued behind them.
inline constexpr std::chrono::milliseconds kLaneWait{40};

class DbPool;

namespace detail {
// A request waiting for a lane's connection: given one by the lease that frees it, or woken
// empty by its timer.
struct LaneWaiter {
  explicit LaneWaiter(boost::asio::io_context &io) : timer(io) {}
  boost::asio::steady_timer timer;
  std::unique_ptr<AsyncPgConn> conn;
  bool borrowed = false; // `conn` is the workers' (see Lane::give_back)
};

// The connections of one io_context (DbPool::attach), touched only by the thread running it.
struct Lane {
  DbPool *pool = nullptr;
  boost::asio::io_context *io = nullptr;
  std::size_t limit = 0;
  std::size_t open = 0; // idle and leased
  std::vector<IdleConn<std::unique_ptr<AsyncPgConn>>> idle;
  std::deque<LaneWaiter *> waiting; // first come, first served
  // Gives a reusable connection to the first waiter; else back to idle, or, `borrowed` from
  // the workers' connections, back to them.
  void give_back(std::unique_ptr<AsyncPgConn> conn, bool borrowed);
};
} // namespace detail

// A connection lent to one coroutine by its own io_context's lane (DbPool::local); empty when
// that context has none to spare. Back in the lane when reusable at the end, else closed, so a
// transaction left open or a pipeline cut short never reaches the next request.
class LocalLease {
public:
  LocalLease() = default;
  LocalLease(std::shared_ptr<detail::Lane> lane, std::unique_ptr<AsyncPgConn> conn,
             bool borrowed = false)
      : lane_(std::move(lane)), conn_(std::move(conn)), borrowed_(borrowed) {}
  LocalLease(LocalLease &&) noexcept = default;
  LocalLease &operator=(LocalLease &&) = delete;
  LocalLease(const LocalLease &) = delete;
  LocalLease &operator=(const LocalLease &) = delete;
  ~LocalLease();

  explicit operator bool() const { return conn_ != nullptr; }
  AsyncPgConn &conn() { return *conn_; }

private:
  std::shared_ptr<detail::Lane> lane_; // keeps the lane while a frame holds the lease
  std::unique_ptr<AsyncPgConn> conn_;
  bool borrowed_ = false; // one of the workers' connections, lent while the lane's were busy
};

// Connections are opened lazily and reused; `size` bounds both the connections and the worker
// threads, so a worker never waits long for a connection. Connections unused for `idle_limit`
// are closed by close_idle() (zero: kept), so a quiet gateway gives its share back.
class DbPool {
public:
  DbPool(std::string conninfo, std::size_t size,
         std::chrono::seconds idle_limit = std::chrono::seconds::zero());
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

  // Gives each of `contexts` up to `per_context` connections of its own for local(). Called
  // before those contexts run; they must outlive every coroutine holding a LocalLease.
  void attach(const std::vector<boost::asio::io_context *> &contexts, std::size_t per_context);

  // A connection driven by the calling coroutine's own io_context, with no hop to a worker: an
  // idle one, a new one while the context has fewer than its share; all busy, one of the
  // workers' connections while they have one to spare (lent, not moved: it goes back to them),
  // else the first one handed back within kLaneWait. Empty when the context is not attached or
  // none came back in time (slow statements then hold up no other request: the caller uses
  // run() instead). Throws as run() does when no connection can be made.
  boost::asio::awaitable<LocalLease> local();

  // Every half idle limit, closes on `io` the workers' connections and (on their own contexts)
  // the HTTP threads' connections that have waited unused for the idle limit. Called once,
  // after attach(); `io` must not outlive the pool while it runs.
  void start_closing_idle(boost::asio::io_context &io);

  boost::asio::thread_pool &workers() { return workers_; }
  const std::string &conninfo() const { return conninfo_; }

private:
  friend struct detail::Lane;
  friend class LocalLease;

  void close_idle();
  // The workers' side of lending a connection to a lane: an idle one (true), else a slot for a
  // new one taken in `slot`; false and no slot when every connection is in use.
  bool lend(PgConn &out, bool &slot);
  void take_back(std::unique_ptr<AsyncPgConn> conn);
  void free_slot();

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
  std::chrono::seconds idle_limit_;    // immutable after construction
  std::vector<IdleConn<PgConn>> idle_; // guarded by mutex_
  std::size_t open_ = 0;               // connections in existence; guarded by mutex_
  boost::asio::thread_pool workers_;
  std::vector<std::shared_ptr<detail::Lane>> lanes_; // set by attach(), read-only afterwards
};

} // namespace quelvar::gateway
