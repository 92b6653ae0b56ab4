/*
 * Lends PostgreSQL connections in two ways: to blocking jobs on worker threads through Lease, and
 * to coroutines on an HTTP thread through local(). The workers' side shares one mutex and the
 * count open_, which covers idle and lent connections; each lane counts its own without a lock. A
 * lane with all its connections busy borrows from the workers' side, then queues. When a
 * LocalLease ends, its connection goes to a waiter, back to an idle list, or is closed and its
 * slot freed. attach() must come before local(), which reads lanes_ unlocked.
 */
#include "db_pool.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <stdexcept>

namespace quelvar::gateway {

// A size of 0 becomes 1, since without a slot a Lease would wait for ever. workers_ is built from
// the corrected size_, which is declared before it and so initialised first.
DbPool::DbPool(std::string conninfo, std::size_t size, std::chrono::seconds idle_limit)
    : conninfo_(std::move(conninfo)), size_(size == 0 ? 1 : size), idle_limit_(idle_limit),
      workers_(size_) {}

// Jobs use mutex_, idle_ and conninfo_, so they are waited for before any member is destroyed.
DbPool::~DbPool() { workers_.join(); }

DbPool::Lease::Lease(DbPool &pool) : pool_(pool) {
  {
    std::unique_lock lock(pool_.mutex_);
    pool_.released_.wait(lock, [&] { return !pool_.idle_.empty() || pool_.open_ < pool_.size_; });
    if (!pool_.idle_.empty()) {
      conn_ = std::move(pool_.idle_.back().conn);
      pool_.idle_.pop_back();
    } else {
      // The slot is counted under the lock, but the connection is made after it is released, so a
      // slow connect does not hold up other leases.
      ++pool_.open_;
    }
  }
  if (conn_.get() == nullptr)
    conn_ = PgConn(pool_.conninfo_);
  if (!conn_.ensure_connected()) {
    std::string why = conn_.error();
    // A constructor that throws gets no destructor call, so the slot is given back here by hand.
    conn_ = PgConn();
    {
      std::lock_guard lock(pool_.mutex_);
      --pool_.open_;
    }
    pool_.released_.notify_one();
    throw std::runtime_error("database unavailable: " + why);
  }
}

DbPool::Lease::~Lease() {
  if (conn_.get() == nullptr)
    return; // the constructor gave the slot back already
  {
    std::lock_guard lock(pool_.mutex_);
    // A connection left inside a transaction (a job that threw) is not reused as is.
    if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) {
      (void)conn_.exec("ROLLBACK");
    }
    pool_.idle_.push_back({std::move(conn_), std::chrono::steady_clock::now()});
  }
  pool_.released_.notify_one();
}

// No count changes here, as the connection only changes hands. The borrowed mark travels with it,
// so a connection passed along several waiters still ends up with the workers.
void detail::Lane::give_back(std::unique_ptr<AsyncPgConn> conn, bool borrowed) {
  if (!waiting.empty()) {
    LaneWaiter *next = waiting.front();
    waiting.pop_front();
    next->conn = std::move(conn);
    next->borrowed = borrowed;
    next->timer.cancel(); // resumes the waiter on this same thread
  } else if (borrowed) {
    pool->take_back(std::move(conn));
  } else {
    idle.push_back({std::move(conn), std::chrono::steady_clock::now()});
  }
}

// Does not wait for a release. When `slot` comes back true, the caller owes either a connection or
// a free_slot(). With size 3, all open and the one idle connection dead, open_ drops to 2, then
// returns to 3 for the slot offered.
bool DbPool::lend(PgConn &out, bool &slot) {
  std::lock_guard lock(mutex_);
  while (!idle_.empty()) {
    PgConn conn = std::move(idle_.back().conn);
    idle_.pop_back();
    if (conn.idle_and_open()) {
      out = std::move(conn);
      return true;
    }
    --open_; // ended while idle (or broken): closed here, its slot offered below
  }
  slot = open_ < size_;
  if (slot)
    ++open_;
  return false;
}

// open_ stays as it is: a lent connection was counted all along.
void DbPool::take_back(std::unique_ptr<AsyncPgConn> conn) {
  PgConn plain = conn->release_conn();
  {
    std::lock_guard lock(mutex_);
    idle_.push_back({std::move(plain), std::chrono::steady_clock::now()});
  }
  released_.notify_one();
}

void DbPool::free_slot() {
  {
    std::lock_guard lock(mutex_);
    --open_;
  }
  released_.notify_one();
}

LocalLease::~LocalLease() {
  if (conn_ == nullptr)
    return;
  if (conn_->reusable()) {
    lane_->give_back(std::move(conn_), borrowed_);
    return;
  }
  // Closed before its slot is freed, so a replacement cannot be opened while this one still counts
  // at the server. A moved-from lease has no connection and never gets here.
  conn_.reset();
  if (borrowed_)
    lane_->pool->free_slot();
  else
    --lane_->open;
}

void DbPool::attach(const std::vector<boost::asio::io_context *> &contexts,
                    std::size_t per_context) {
  for (auto *io : contexts) {
    auto lane = std::make_shared<detail::Lane>();
    lane->pool = this;
    lane->io = io;
    lane->limit = per_context;
    lanes_.push_back(std::move(lane));
  }
}

boost::asio::awaitable<LocalLease> DbPool::local() {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  // The lane is found by the address of the context running this coroutine, so a caller on an
  // unattached context gets an empty lease.
  const auto &here = asio::query(ex, asio::execution::context_as<asio::execution_context &>);
  std::shared_ptr<detail::Lane> lane;
  for (const auto &l : lanes_)
    if (static_cast<asio::execution_context *>(l->io) == &here)
      lane = l;
  if (!lane)
    co_return LocalLease{};
  while (!lane->idle.empty()) {
    std::unique_ptr<AsyncPgConn> conn = std::move(lane->idle.back().conn);
    lane->idle.pop_back();
    if (conn->conn().idle_and_open())
      co_return LocalLease{lane, std::move(conn)};
    --lane->open; // ended by the server while idle
  }
  if (lane->open >= lane->limit) {
    PgConn spare;
    bool slot = false;
    if (!lend(spare, slot) && slot) {
      // Frees the workers' slot if connecting fails or the coroutine is destroyed meanwhile; once
      // `kept` is set, the lease answers for it.
      struct Slot {
        DbPool &pool;
        bool kept = false;
        ~Slot() {
          if (!kept)
            pool.free_slot();
        }
      } taken{*this};
      spare = co_await run_blocking(workers_, [this] { return PgConn(conninfo_); });
      if (!spare.ok())
        throw std::runtime_error("database unavailable: " + spare.error());
      taken.kept = true;
    }
    if (spare.get() != nullptr)
      co_return LocalLease{lane, std::make_unique<AsyncPgConn>(*lane->io, std::move(spare)), true};
    // Leaves the queue however the wait ends (the coroutine may be destroyed in it); a
    // connection handed over and not taken goes on to the next waiter.
    struct Queued {
      detail::Lane &lane;
      detail::LaneWaiter waiter;
      Queued(detail::Lane &l, asio::io_context &io) : lane(l), waiter(io) {
        lane.waiting.push_back(&waiter);
      }
      Queued(const Queued &) = delete;
      Queued &operator=(const Queued &) = delete;
      ~Queued() {
        // Finds nothing when give_back has already popped this waiter. On a normal return the
        // connection has been moved out by now, so only an untaken one is passed on.
        std::erase(lane.waiting, &waiter);
        if (waiter.conn)
          lane.give_back(std::move(waiter.conn), waiter.borrowed);
      }
    } queued{*lane, *lane->io};
    queued.waiter.timer.expires_after(kLaneWait);
    boost::system::error_code ec;
    // Being handed a connection cancels the timer, which ends the wait with an error;
    // redirect_error keeps that from throwing. Whether `conn` is set, not `ec`, tells the two
    // endings apart.
    co_await queued.waiter.timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // Empty when none came back.
    co_return LocalLease{lane, std::move(queued.waiter.conn), queued.waiter.borrowed};
  }
  // The slot is taken before the wait, so that concurrent requests do not overshoot the share.
  ++lane->open;
  struct Slot {
    detail::Lane &lane;
    bool kept = false;
    ~Slot() {
      if (!kept)
        --lane.open;
    }
  } slot{*lane};
  // Connecting blocks (name lookup, authentication): on a worker, rarely.
  PgConn fresh = co_await run_blocking(workers_, [this] { return PgConn(conninfo_); });
  if (!fresh.ok())
    throw std::runtime_error("database unavailable: " + fresh.error());
  slot.kept = true;
  co_return LocalLease{lane, std::make_unique<AsyncPgConn>(*lane->io, std::move(fresh))};
}

void DbPool::close_idle() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    open_ -= drop_idle(idle_, now, idle_limit_);
  }
  released_.notify_all(); // slots freed for workers waiting on a full pool
  // Each lane is touched only by its own context's thread.
  for (const auto &lane : lanes_)
    boost::asio::post(*lane->io, [lane, limit = idle_limit_] {
      lane->open -= drop_idle(lane->idle, std::chrono::steady_clock::now(), limit);
    });
}

void DbPool::start_closing_idle(boost::asio::io_context &io) {
  if (idle_limit_ <= std::chrono::seconds::zero())
    return;
  namespace asio = boost::asio;
  asio::co_spawn(
      io,
      [this, &io]() -> asio::awaitable<void> {
        asio::steady_timer timer(io);
        // With a limit of 60 s it checks every 30 s, so an unused connection goes about 60 to 90 s
        // after its return.
        const auto every = std::max<std::chrono::milliseconds>(
            std::chrono::milliseconds(200),
            std::chrono::duration_cast<std::chrono::milliseconds>(idle_limit_) / 2);
        for (;;) {
          timer.expires_after(every);
          co_await timer.async_wait(asio::use_awaitable);
          close_idle();
        }
      },
      asio::detached);
}

} // namespace quelvar::gateway
