/*
 * Owns libpq's connection and result handles and runs statements over them, singly or as a
 * pipeline. A null handle is a normal state, left by default construction, a move or a statement
 * that got no result; the status, error and count accessors answer for it. Parameterised exec and
 * send both use Bound to lay out the texts and pointers libpq expects. exec_pipeline queues the
 * statements with send, adds one sync, then reads the results back in the same order.
 */
#include "pg.hpp"

#include <cerrno>
#include <sys/socket.h>

namespace quelvar::gateway {

PgResult &PgResult::operator=(PgResult &&other) noexcept {
  if (this != &other) {
    // The result held so far would leak if it were not cleared here; nulling the source keeps its
    // destructor from freeing the handle a second time.
    if (res_ != nullptr)
      PQclear(res_);
    res_ = other.res_;
    other.res_ = nullptr;
  }
  return *this;
}

PgResult::~PgResult() {
  if (res_ != nullptr)
    PQclear(res_);
}

bool PgResult::ok() const {
  if (res_ == nullptr)
    return false;
  auto s = PQresultStatus(res_);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

namespace {
std::string field(PGresult *res, int code) {
  if (res == nullptr)
    return {};
  const char *v = PQresultErrorField(res, code);
  return v == nullptr ? std::string{} : std::string(v);
}
} // namespace

std::string PgResult::sqlstate() const {
  // 08006 is the SQLSTATE for a connection failure, so a statement without a result looks like a
  // lost connection to callers that test the code.
  return res_ == nullptr ? std::string("08006") : field(res_, PG_DIAG_SQLSTATE);
}
std::string PgResult::message() const {
  if (res_ == nullptr)
    return "no result from the database";
  auto m = field(res_, PG_DIAG_MESSAGE_PRIMARY);
  return m.empty() ? std::string(PQresultErrorMessage(res_)) : m;
}
std::string PgResult::detail() const { return field(res_, PG_DIAG_MESSAGE_DETAIL); }
std::string PgResult::hint() const { return field(res_, PG_DIAG_MESSAGE_HINT); }
int PgResult::rows() const { return res_ == nullptr ? 0 : PQntuples(res_); }
int PgResult::columns() const { return res_ == nullptr ? 0 : PQnfields(res_); }
bool PgResult::is_null(int row, int col) const { return PQgetisnull(res_, row, col) != 0; }
// row and col must lie inside an existing result. SQL NULL and empty text both come back as an
// empty string; is_null tells them apart.
std::string PgResult::value(int row, int col) const {
  return std::string(PQgetvalue(res_, row, col),
                     static_cast<std::size_t>(PQgetlength(res_, row, col)));
}
std::string PgResult::column_name(int col) const { return PQfname(res_, col); }
std::string PgResult::affected() const { return res_ == nullptr ? "" : PQcmdTuples(res_); }

PgConn::PgConn(const std::string &conninfo) : conn_(PQconnectdb(conninfo.c_str())) {}

PgConn &PgConn::operator=(PgConn &&other) noexcept {
  if (this != &other) {
    if (conn_ != nullptr)
      PQfinish(conn_);
    conn_ = other.conn_;
    other.conn_ = nullptr;
  }
  return *this;
}

PgConn::~PgConn() {
  if (conn_ != nullptr)
    PQfinish(conn_);
}

bool PgConn::ok() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

std::string PgConn::error() const {
  return conn_ == nullptr ? "no connection" : PQerrorMessage(conn_);
}

bool PgConn::ensure_connected() {
  if (conn_ == nullptr)
    return false;
  // A connection still inside a transaction also counts as not idle, so the reset drops that
  // transaction along with its session.
  if (!idle_and_open())
    PQreset(conn_);
  return PQstatus(conn_) == CONNECTION_OK;
}

bool PgConn::idle_and_open() const {
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK ||
      PQtransactionStatus(conn_) != PQTRANS_IDLE)
    return false;
  char byte = 0;
  // MSG_PEEK leaves a waiting byte in place for libpq, and MSG_DONTWAIT keeps the call from
  // blocking. 0 means the server closed, 1 means unread data; only "nothing to read yet" passes.
  const auto n = ::recv(PQsocket(conn_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

PgResult PgConn::exec(std::string_view sql) const { return exec(sql, {}); }

namespace {
// libpq wants NUL-terminated texts; the values of `params` already are.
struct Bound {
  // A copy, because a string_view need not end in NUL.
  std::string text;
  // Points into the caller's params, which must stay unchanged while this is in use; a null
  // pointer stands for SQL NULL.
  std::vector<const char *> values;

  Bound(std::string_view sql, const std::vector<PgParam> *params) : text(sql) {
    if (params == nullptr)
      return;
    values.reserve(params->size());
    for (const auto &p : *params)
      values.push_back(p ? p->c_str() : nullptr);
  }
  int count() const { return static_cast<int>(values.size()); }
};
} // namespace

PgResult PgConn::exec(std::string_view sql, const std::vector<PgParam> &params) const {
  const Bound b(sql, &params);
  return PgResult(PQexecParams(conn_, b.text.c_str(), b.count(), nullptr, b.values.data(), nullptr,
                               nullptr, 0));
}

bool PgConn::send(const PgStatementRef &statement) const {
  const Bound b(statement.sql, statement.params);
  return PQsendQueryParams(conn_, b.text.c_str(), b.count(), nullptr, b.values.data(), nullptr,
                           nullptr, 0) == 1;
}

std::vector<PgResult> PgConn::exec_pipeline(const std::vector<PgStatementRef> &statements) const {
  std::vector<PgResult> out;
  out.reserve(statements.size());
  if (PQenterPipelineMode(conn_) != 1) {
    for (const auto &s : statements)
      out.push_back(exec(s.sql, s.params != nullptr ? *s.params : std::vector<PgParam>{}));
    return out;
  }
  std::size_t sent = 0;
  for (const auto &s : statements) {
    if (!send(s))
      break;
    ++sent;
  }
  const bool synced = PQpipelineSync(conn_) == 1;
  for (std::size_t i = 0; i < sent; ++i) {
    // Each statement's results end with a null; the first is the one that counts.
    out.emplace_back(PQgetResult(conn_));
    while (PGresult *extra = PQgetResult(conn_))
      PQclear(extra);
  }
  if (synced) {
    // The sync marker has to be read as well, or the connection cannot leave pipeline mode.
    while (PGresult *r = PQgetResult(conn_)) {
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync)
        break;
    }
  }
  (void)PQexitPipelineMode(conn_);
  // Pads to one result per statement, so callers can index by position even after a refused send.
  while (out.size() < statements.size())
    out.emplace_back(); // not sent: no result (not ok)
  return out;
}

} // namespace quelvar::gateway
