#include "db_pool.hpp"

#include <stdexcept>

namespace quelvar::gateway {

DbPool::DbPool(std::string conninfo, std::size_t size)
    : conninfo_(std::move(conninfo)), size_(size == 0 ? 1 : size), workers_(size_) {}

DbPool::~DbPool() { workers_.join(); }

DbPool::Lease::Lease(DbPool &pool) : pool_(pool) {
  {
    std::unique_lock lock(pool_.mutex_);
    pool_.released_.wait(lock, [&] { return !pool_.idle_.empty() || pool_.open_ < pool_.size_; });
    if (!pool_.idle_.empty()) {
      conn_ = std::move(pool_.idle_.back());
      pool_.idle_.pop_back();
    } else {
      ++pool_.open_;
    }
  }
  if (conn_.get() == nullptr)
    conn_ = PgConn(pool_.conninfo_);
  if (!conn_.ensure_connected()) {
    std::string why = conn_.error();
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
    pool_.idle_.push_back(std::move(conn_));
  }
  pool_.released_.notify_one();
}

} // namespace quelvar::gateway
