// Shared core header: owning wrappers of libpq handles.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway {

// One statement parameter: a text value or SQL NULL. Values are always bound, never spliced.
using PgParam = std::optional<std::string>;

// One statement of a pipeline: its text and bound parameters (both must outlive the call).
struct PgStatementRef {
  std::string_view sql;
  const std::vector<PgParam> *params = nullptr; // none when null
};

// Owns a PGresult. Move-only.
class PgResult {
public:
  PgResult() = default;
  explicit PgResult(PGresult *res) noexcept : res_(res) {}
  PgResult(const PgResult &) = delete;
  PgResult &operator=(const PgResult &) = delete;
  PgResult(PgResult &&other) noexcept : res_(other.res_) { other.res_ = nullptr; }
  PgResult &operator=(PgResult &&other) noexcept;
  ~PgResult();

  // True for COMMAND_OK and TUPLES_OK.
  bool ok() const;
  std::string sqlstate() const; // "" when none
  std::string message() const;  // primary message
  std::string detail() const;   // "" when none
  std::string hint() const;     // "" when none
  int rows() const;
  int columns() const;
  bool is_null(int row, int col) const;
  std::string value(int row, int col) const;
  std::string column_name(int col) const;
  std::string affected() const; // PQcmdTuples
  PGresult *get() const { return res_; }

private:
  PGresult *res_ = nullptr;
};

// Owns a PGconn. Move-only. Used by one thread at a time (the pool hands it out).
class PgConn {
public:
  PgConn() = default;
  explicit PgConn(const std::string &conninfo); // connects; check ok()
  PgConn(const PgConn &) = delete;
  PgConn &operator=(const PgConn &) = delete;
  PgConn(PgConn &&other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  PgConn &operator=(PgConn &&other) noexcept;
  ~PgConn();

  bool ok() const;
  std::string error() const;
  // Reconnects when the connection broke (server restart); true when usable afterwards.
  bool ensure_connected();
  // False when the server sent something to this idle connection (only a connection being
  // ended gets anything unasked) or closed it. libpq notices that only at the next statement,
  // which would then fail.
  bool idle_and_open() const;
  PgResult exec(std::string_view sql) const;
  PgResult exec(std::string_view sql, const std::vector<PgParam> &params) const;
  // Sends every statement, then reads every result: one network round trip for all of them
  // (libpq's pipeline mode). One result per statement, in order; after a failed statement
  // the server skips the rest (their results are not ok) and an explicit transaction is left
  // failed, for the caller to roll back.
  std::vector<PgResult> exec_pipeline(const std::vector<PgStatementRef> &statements) const;
  // Queues one statement of a pipeline without waiting (PQsendQueryParams); false when libpq
  // refused it.
  bool send(const PgStatementRef &statement) const;
  PGconn *get() const { return conn_; }

private:
  PGconn *conn_ = nullptr;
};

} // namespace quelvar::gateway
