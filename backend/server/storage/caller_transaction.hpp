// Database work of the storage, functions and realtime modules, run on a pooled connection.
//
// GCC 12 destroys the captures of a lambda temporary that appears in a co_await expression
// twice (a captured std::string is freed twice). Rule for the callers: lambdas written inside a
// co_await expression capture by reference only ([&]); the referents live in the coroutine
// frame while it waits. These helpers keep to the same rule on their side.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "../core/claims.hpp"
#include "../core/db_pool.hpp"
#include "../core/request_transaction.hpp"

#include <boost/asio/awaitable.hpp>

#include <type_traits>

namespace quelvar::gateway {

// fn(RequestTransaction&) under the caller's role and claims (row security applies); the
// transaction rolls back unless fn commits it.
template <class F>
auto run_as(DbPool &pool, const Claims &claims, F &&fn)
    -> boost::asio::awaitable<std::invoke_result_t<F &, RequestTransaction &>> {
  auto job = [&claims, &fn](PgConn &conn) {
    RequestTransaction tx(conn, claims);
    return fn(tx);
  };
  co_return co_await pool.run(job);
}

// fn(PgConn&) on the pool's login, outside any caller's identity.
template <class F>
auto run_on(DbPool &pool, F &&fn) -> boost::asio::awaitable<std::invoke_result_t<F &, PgConn &>> {
  auto job = [&fn](PgConn &conn) { return fn(conn); };
  co_return co_await pool.run(job);
}

} // namespace quelvar::gateway
