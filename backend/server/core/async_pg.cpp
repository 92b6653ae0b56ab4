#include "async_pg.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quelvar::gateway {

namespace asio = boost::asio;
using Wait = asio::posix::descriptor_base::wait_type;

AsyncPgConn::AsyncPgConn(asio::io_context &io, PgConn conn)
    : conn_(std::move(conn)), socket_(io, PQsocket(conn_.get())) {
  // libpq's socket is non-blocking already; this makes its sends queue instead of waiting.
  (void)PQsetnonblocking(conn_.get(), 1);
}

AsyncPgConn::~AsyncPgConn() {
  // The socket belongs to libpq, which closes it in PQfinish (conn_'s destructor).
  if (socket_.is_open())
    (void)socket_.release();
}

PgConn AsyncPgConn::release_conn() {
  if (socket_.is_open())
    (void)socket_.release();
  (void)PQsetnonblocking(conn_.get(), 0);
  return std::move(conn_);
}

bool AsyncPgConn::reusable() const {
  PGconn *c = conn_.get();
  return !in_flight_ && c != nullptr && PQstatus(c) == CONNECTION_OK &&
         PQtransactionStatus(c) == PQTRANS_IDLE;
}

// Sends what libpq has queued. While the server has not read it all, its answers to the first
// statements are read meanwhile, so neither side waits on a full buffer.
asio::awaitable<bool> AsyncPgConn::flush() {
  PGconn *c = conn_.get();
  for (;;) {
    const int rc = PQflush(c);
    if (rc == 0)
      co_return true;
    if (rc < 0)
      co_return false;
    if (PQconsumeInput(c) == 0)
      co_return false;
    boost::system::error_code ec;
    co_await socket_.async_wait(Wait::wait_write, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      co_return false;
  }
}

// The next result, waiting for the socket while libpq needs more input; null ends a
// statement's results, and also stands for a lost connection (then PQstatus says so).
asio::awaitable<PGresult *> AsyncPgConn::next_result() {
  PGconn *c = conn_.get();
  while (PQisBusy(c) == 1) {
    boost::system::error_code ec;
    co_await socket_.async_wait(Wait::wait_read, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || PQconsumeInput(c) == 0)
      co_return nullptr;
  }
  co_return PQgetResult(c);
}

asio::awaitable<std::vector<PgResult>>
AsyncPgConn::exec_pipeline(const std::vector<PgStatementRef> &statements) {
  std::vector<PgResult> out;
  out.reserve(statements.size());
  PGconn *c = conn_.get();
  in_flight_ = true;
  bool lost = PQenterPipelineMode(c) != 1;
  std::size_t sent = 0;
  if (!lost) {
    for (const auto &s : statements) {
      if (!conn_.send(s))
        break;
      ++sent;
    }
    lost = PQpipelineSync(c) != 1;
    if (!lost)
      lost = !co_await flush();
  }
  for (std::size_t i = 0; i < sent && !lost; ++i) {
    // Each statement's results end with a null; the first is the one that counts.
    PGresult *first = co_await next_result();
    if (first == nullptr) {
      lost = true;
      break;
    }
    out.emplace_back(first);
    for (;;) {
      PGresult *extra = co_await next_result();
      if (extra == nullptr)
        break;
      PQclear(extra);
    }
  }
  while (!lost) {
    PGresult *r = co_await next_result();
    if (r == nullptr) {
      lost = true;
      break;
    }
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync)
      break;
  }
  // Left in pipeline mode (lost half way), the connection is not reused: in_flight_ stays.
  if (!lost && PQexitPipelineMode(c) == 1)
    in_flight_ = false;
  while (out.size() < statements.size())
    out.emplace_back(); // not run or not received: no result (not ok)
  co_return out;
}

} // namespace quelvar::gateway
