// Shared core header: a database connection driven by the io_context of the thread that reads
// the request, so a statement's round trip wakes that thread alone instead of handing the
// request to a pool worker and back (two more thread wake-ups per request).
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "pg.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <vector>

namespace quelvar::gateway {

// Owns a connected PgConn and watches its socket with `io`. Used by the thread running `io`
// only. libpq keeps the socket; it is only lent to the io_context.
class AsyncPgConn {
public:
  AsyncPgConn(boost::asio::io_context &io, PgConn conn);
  AsyncPgConn(const AsyncPgConn &) = delete;
  AsyncPgConn &operator=(const AsyncPgConn &) = delete;
  ~AsyncPgConn();

  // As PgConn::exec_pipeline, but the coroutine waits for the socket instead of blocking the
  // thread. When the connection is lost, the results not received are missing (not ok) and
  // the connection is no longer reusable.
  boost::asio::awaitable<std::vector<PgResult>>
  exec_pipeline(const std::vector<PgStatementRef> &statements);

  // True when the connection may go back to idle as it is: connected, outside any
  // transaction, nothing in flight. (Whether the server ended it while idle is checked when it
  // is taken again: PgConn::idle_and_open.)
  bool reusable() const;
  PgConn &conn() { return conn_; }
  // Ends the watch and gives the connection back in blocking mode, for a thread that runs
  // blocking statements on it. Leaves this object empty.
  PgConn release_conn();

private:
  boost::asio::awaitable<bool> flush();
  boost::asio::awaitable<PGresult *> next_result();

  PgConn conn_;
  boost::asio::posix::stream_descriptor socket_;
  // A pipeline was started and not read to its end (lost connection, or the awaiting coroutine
  // was destroyed half way): the connection's state is unknown.
  bool in_flight_ = false;
};

} // namespace quelvar::gateway
