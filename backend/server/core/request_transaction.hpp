// Shared core header: the per-request database transaction, and the one way to run database
// work from a coroutine.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "claims.hpp"
#include "db_pool.hpp"
#include "pg.hpp"

#include <boost/asio/awaitable.hpp>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace quelvar::gateway {

// SQLSTATE of the request set-up's refusal of a disabled or deleted account's token.
inline constexpr std::string_view kAccountRefusedState = "PT401";

// Thrown when the set-up refuses the token's account (disabled, banned or deleted): the request
// is answered 401 and none of its statements ran.
class AccountRefused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Invariant 1: every statement run for a caller runs inside this guard, so it sees exactly the
// rows PostgreSQL's row security grants to the caller's role and claims.
//
// The set-up (BEGIN; SET LOCAL ROLE <claims.role>; set_config of request.jwt.claims and
// request.jwt.claim.{sub,role,email}, transaction-local) is sent together with the first
// statement, in one round trip; exec_all() can add COMMIT to that same round trip. The
// destructor rolls back whatever was not committed. Throws AccountRefused when the token's
// account may no longer act, std::runtime_error when the set-up fails otherwise.
class RequestTransaction {
public:
  RequestTransaction(PgConn &conn, const Claims &claims) : conn_(conn), claims_(claims) {}
  RequestTransaction(const RequestTransaction &) = delete;
  RequestTransaction &operator=(const RequestTransaction &) = delete;
  ~RequestTransaction();

  PgResult exec(std::string_view sql, const std::vector<PgParam> &params = {});
  // Runs `statements` in order in one round trip, followed by COMMIT when `commit` is set:
  // one result per statement, then the COMMIT's result last. After a failed statement the
  // rest (and the COMMIT) are not run and the transaction rolls back.
  std::vector<PgResult> exec_all(const std::vector<PgStatementRef> &statements, bool commit);
  // COMMIT; returns the result so a deferred-constraint failure can be reported.
  PgResult commit();
  PgConn &conn() { return conn_; }

private:
  PgConn &conn_;
  const Claims &claims_; // outlives the transaction (held by the job that runs it)
  bool begun_ = false;   // the set-up was sent
  bool open_ = false;    // begun and neither committed nor rolled back
};

// RequestTransaction's counterpart on a connection of the request's own io_context
// (DbPool::local), for the REST routes' fixed pattern: the set-up and the statements in one
// round trip, COMMIT in it or after it. The same invariant: every statement runs under the
// caller's role and claims. Nothing is rolled back behind the caller's back: a transaction left
// open (roll_back not awaited, an exception) makes the lease close the connection.
class LocalTransaction {
public:
  LocalTransaction(AsyncPgConn &conn, const Claims &claims) : conn_(conn), claims_(claims) {}
  LocalTransaction(const LocalTransaction &) = delete;
  LocalTransaction &operator=(const LocalTransaction &) = delete;

  // As RequestTransaction::exec_all, once, as the transaction's first round trip.
  boost::asio::awaitable<std::vector<PgResult>>
  exec_all(const std::vector<PgStatementRef> &statements, bool commit);
  boost::asio::awaitable<PgResult> commit();
  // Rolls back when open, so the connection serves the next request.
  boost::asio::awaitable<void> roll_back();

private:
  AsyncPgConn &conn_;
  const Claims &claims_; // outlives the transaction (the caller's frame holds it)
  bool open_ = false;    // begun and neither committed nor rolled back
};

// Running database work from a coroutine.
//
// GCC 12 can destroy the temporaries of a co_await expression twice (the by-value arguments of
// the awaited call included). A second destruction frees nothing only when the object owns
// nothing. So the one rule: a temporary in a co_await expression owns nothing. A job with
// owning captures is a named local passed by reference:
//   auto job = [stmt](RequestTransaction &tx) { ... };
//   auto out = co_await run_as(app.db, claims, job);
// and a lambda written inside the co_await expression captures by reference only ([&]); its
// referents live in the coroutine frame while it waits. The helpers below keep to the same
// rule on their side (what they hand on holds references only), and refuse, at compile time,
// an owning job passed as a temporary.
template <class F>
constexpr bool kSafeJob =
    std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>;

// fn(RequestTransaction&) under the caller's role and claims (row security applies); the
// transaction rolls back unless fn commits it.
template <class F>
auto run_as(DbPool &pool, const Claims &claims, F &&fn)
    -> boost::asio::awaitable<std::invoke_result_t<F &, RequestTransaction &>> {
  static_assert(kSafeJob<F>, "pass a job that owns captures as a named local (see above)");
  auto job = [&claims, &fn](PgConn &conn) {
    RequestTransaction tx(conn, claims);
    return fn(tx);
  };
  co_return co_await pool.run(job);
}

// fn(PgConn&) on the pool's login, outside any caller's identity.
template <class F>
auto run_on(DbPool &pool, F &&fn) -> boost::asio::awaitable<std::invoke_result_t<F &, PgConn &>> {
  static_assert(kSafeJob<F>, "pass a job that owns captures as a named local (see above)");
  auto job = [&fn](PgConn &conn) { return fn(conn); };
  co_return co_await pool.run(job);
}

} // namespace quelvar::gateway
