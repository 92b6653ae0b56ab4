// Shared core header: the per-request database transaction.
#pragma once

#include "claims.hpp"
#include "db_pool.hpp"
#include "pg.hpp"

#include <stdexcept>
#include <string>

namespace quelvar::gateway {

// Invariant 1: every statement run for a caller runs inside this guard, so it sees exactly the
// rows PostgreSQL's row security grants to the caller's role and claims.
//
// Constructor: BEGIN; SET LOCAL ROLE <claims.role>; set_config of request.jwt.claims and
// request.jwt.claim.{sub,role,email} (transaction-local). commit() commits; the destructor rolls
// back whatever was not committed. Throws std::runtime_error when the set-up fails.
class RequestTransaction {
public:
  RequestTransaction(PgConn &conn, const Claims &claims);
  RequestTransaction(const RequestTransaction &) = delete;
  RequestTransaction &operator=(const RequestTransaction &) = delete;
  ~RequestTransaction();

  PgResult exec(std::string_view sql, const std::vector<PgParam> &params = {}) const;
  // COMMIT; returns the result so a deferred-constraint failure can be reported.
  PgResult commit();
  PgConn &conn() { return conn_; }

private:
  PgConn &conn_;
  bool open_ = false;
};

// Runs fn(RequestTransaction&) on a pooled connection; fn calls tx.commit() to keep changes.
//
// GCC 12 pitfall (seen here as heap corruption): never write the lambda inside the co_await
// expression. Build it as a named local first, then move it in:
//   auto job = [stmt](RequestTransaction& tx) { ... };
//   auto out = co_await with_request_transaction(app.db, claims, std::move(job));
// The same holds for DbPool::run and run_blocking.
template <class F>
auto with_request_transaction(DbPool &pool, const Claims &claims, F fn)
    -> boost::asio::awaitable<std::invoke_result_t<F, RequestTransaction &>> {
  return pool.run([claims, fn = std::move(fn)](PgConn &conn) mutable {
    RequestTransaction tx(conn, claims);
    return fn(tx);
  });
}

} // namespace quelvar::gateway
