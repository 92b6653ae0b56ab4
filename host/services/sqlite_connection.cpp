#include "host/services/sqlite_connection.hpp"

#include <sqlite3.h>

#include <glib.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quelvar::host {
namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt *s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct GFreeDeleter {
  void operator()(gchar *p) const noexcept { g_free(p); }
};

bool only_blank(const char *begin, const char *end) {
  for (; begin < end; ++begin) {
    if (!std::isspace(static_cast<unsigned char>(*begin)) && *begin != ';') {
      return false;
    }
  }
  return true;
}

std::size_t parameter_count(sqlite3_stmt *stmt) {
  return static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
}

void bind_blob(sqlite3_stmt *stmt, int index, const std::vector<std::uint8_t> &bytes) {
  if (bytes.empty()) {
    sqlite3_bind_zeroblob(stmt, index, 0); // an empty BLOB, not NULL
  } else {
    sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
}

void bind_value(sqlite3_stmt *stmt, int index, const nlohmann::json &v, std::size_t position) {
  switch (v.type()) {
  case nlohmann::json::value_t::null:
    sqlite3_bind_null(stmt, index);
    return;
  case nlohmann::json::value_t::boolean:
    sqlite3_bind_int(stmt, index, v.get<bool>() ? 1 : 0);
    return;
  case nlohmann::json::value_t::number_integer:
    sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
    return;
  case nlohmann::json::value_t::number_unsigned: {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
    } else {
      sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    return;
  }
  case nlohmann::json::value_t::number_float:
    sqlite3_bind_double(stmt, index, v.get<double>());
    return;
  case nlohmann::json::value_t::string: {
    const auto &s = v.get_ref<const std::string &>();
    // The call's values outlive the statement (it is finalised before they go), so SQLite
    // may read the text in place instead of copying every value of a large batch.
    sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    return;
  }
  case nlohmann::json::value_t::binary:
    bind_blob(stmt, index, v.get_binary());
    return;
  case nlohmann::json::value_t::array: {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.size());
    for (const auto &b : v) {
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
        throw SqliteError("value " + std::to_string(position) +
                          " is a list that is not a byte array");
      }
      bytes.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
    }
    bind_blob(stmt, index, bytes);
    return;
  }
  default:
    throw SqliteError("value " + std::to_string(position) + " has an unsupported type (" +
                      v.type_name() + ")");
  }
}

// Texts and byte strings are bound in place: the batch outlives the statement.
void bind_packed(sqlite3_stmt *stmt, int index, const PackedBatch &batch, const PackedValue &v) {
  switch (v.type) {
  case PackedValue::Type::Null:
    sqlite3_bind_null(stmt, index);
    return;
  case PackedValue::Type::Integer:
    sqlite3_bind_int64(stmt, index, v.integer);
    return;
  case PackedValue::Type::Real:
    sqlite3_bind_double(stmt, index, v.real);
    return;
  case PackedValue::Type::Text:
    sqlite3_bind_text64(stmt, index, reinterpret_cast<const char *>(batch.data(v)), v.size,
                        SQLITE_STATIC, SQLITE_UTF8);
    return;
  case PackedValue::Type::Blob:
    if (v.size == 0) {
      sqlite3_bind_zeroblob(stmt, index, 0); // an empty BLOB, not NULL
    } else {
      sqlite3_bind_blob64(stmt, index, batch.data(v), v.size, SQLITE_STATIC);
    }
    return;
  }
}

nlohmann::json column_value(sqlite3_stmt *stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
  case SQLITE_INTEGER:
    return sqlite3_column_int64(stmt, i);
  case SQLITE_FLOAT: {
    const double d = sqlite3_column_double(stmt, i);
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
  }
  case SQLITE_TEXT: {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    const auto n = static_cast<gssize>(sqlite3_column_bytes(stmt, i));
    if (g_utf8_validate(p, n, nullptr)) {
      return std::string(p, static_cast<std::size_t>(n));
    }
    // Text that is not UTF-8 could not travel as JSON; show the broken bytes as U+FFFD.
    std::unique_ptr<gchar, GFreeDeleter> valid(g_utf8_make_valid(p, n));
    return std::string(valid.get());
  }
  case SQLITE_BLOB: {
    const auto *p = static_cast<const std::uint8_t *>(sqlite3_column_blob(stmt, i));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
    nlohmann::json bytes = nlohmann::json::array();
    for (std::size_t k = 0; k < n; ++k) {
      bytes.push_back(p[k]);
    }
    return bytes;
  }
  default:
    return nullptr;
  }
}

// Pragmas a page statement may run: the settings the page applies when it opens a database
// and harmless looks at the schema and the file. Every other pragma is refused, among them
// the ones that would loosen the rules below (writable_schema, trusted_schema,
// cell_size_check) or point SQLite at other folders (temp_store_directory,
// data_store_directory).
constexpr const char *kAllowedPragmas[] = {
    "busy_timeout", "cache_size",     "foreign_keys",      "journal_mode",     "mmap_size",
    "synchronous",  "temp_store",     "foreign_key_check", "foreign_key_list", "index_info",
    "index_list",   "index_xinfo",    "integrity_check",   "quick_check",      "table_info",
    "table_xinfo",  "user_version",   "page_count",        "page_size",        "freelist_count",
    "data_version", "wal_checkpoint",
};

// Functions no page statement may call: extension code, and fts3_tokenizer, which answers
// a tokenizer's address in the library with one argument and plants any pointer as a
// tokenizer with two (bound values included, which SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER
// does not stop); the next full-text table would then call through it.
constexpr const char *kDeniedFunctions[] = {"fts3_tokenizer", "load_extension"};

template <std::size_t N> bool listed(const char *const (&names)[N], const char *name) {
  if (name == nullptr) {
    return false;
  }
  for (const char *listed_name : names) {
    if (sqlite3_stricmp(listed_name, name) == 0) {
      return true;
    }
  }
  return false;
}

// The page never needs SQL that reaches beyond its one database file (ATTACH, which VACUUM
// and VACUUM INTO also go through: the app never vacuums), native code or addresses, or the
// catalogue's raw text. Everything else is allowed.
// Function calls are authorized when a statement is prepared, also those of the views and
// triggers it runs, so a function refused here cannot be reached through the schema either.
int authorize(void *, int action, const char *arg1, const char *arg2, const char *, const char *) {
  switch (action) {
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
    return SQLITE_DENY;
  case SQLITE_PRAGMA:
    return listed(kAllowedPragmas, arg1) ? SQLITE_OK : SQLITE_DENY;
  case SQLITE_FUNCTION:
    return listed(kDeniedFunctions, arg2) ? SQLITE_DENY : SQLITE_OK;
  default:
    return SQLITE_OK;
  }
}

// Limits what statements sent by the page can reach (see `authorize`); throws SqliteError.
// The settings below hold even where the authorizer does not look (statements the host
// runs itself). The schema stays trusted (SQLITE_DBCONFIG_TRUSTED_SCHEMA on): it is written
// only by the page's own statements (no other file can be attached and the catalogue cannot
// be written), and its JSON expression indexes use json_extract, which SQLite refuses in an
// untrusted schema; what an untrusted schema would keep out of views and triggers is refused
// by the authorizer wherever it is called from.
void confine(sqlite3 *db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  const int settings[][2] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
  };
  for (const auto &[option, value] : settings) {
    if (sqlite3_db_config(db, option, value, nullptr) != SQLITE_OK) {
      throw SqliteError(sqlite3_errmsg(db));
    }
  }
  if (sqlite3_set_authorizer(db, &authorize, nullptr) != SQLITE_OK) {
    throw SqliteError(sqlite3_errmsg(db));
  }
}

/// Prepares the first statement of [tail, end); `end` must point at the text's terminator,
/// so SQLite reads the text in place instead of copying the rest of it for each statement.
Statement prepare(sqlite3 *db, const char *tail, const char *end, const char **rest) {
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail) + 1, &raw, rest) != SQLITE_OK) {
    throw SqliteError(sqlite3_errmsg(db));
  }
  return Statement(raw);
}

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path &file) {
  // One thread uses the connection, so SQLite's own locking is not needed.
  const int rc =
      sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqliteError(message);
  }
  try {
    // Foreign keys are off by default in SQLite and are a per-connection setting.
    exec_plain("PRAGMA foreign_keys = ON");
    confine(db_);
  } catch (const SqliteError &) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void SqliteConnection::exec_plain(const char *sql) {
  char *error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw SqliteError(message);
  }
}

SqliteConnection::~SqliteConnection() {
  if (db_ != nullptr && sqlite3_close_v2(db_) != SQLITE_OK) {
    std::fprintf(stderr, "[HostDatabase] closing a database failed: %s\n", sqlite3_errmsg(db_));
  }
}

SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept {
  if (this != &other) {
    if (db_ != nullptr) {
      sqlite3_close_v2(db_);
    }
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

void SqliteConnection::close() {
  if (db_ == nullptr) {
    return;
  }
  sqlite3 *db = std::exchange(db_, nullptr);
  if (sqlite3_close_v2(db) != SQLITE_OK) {
    throw SqliteError(sqlite3_errmsg(db));
  }
}

template <typename OnRow>
void SqliteConnection::run(const std::string &sql, const nlohmann::json &values, OnRow &&on_row,
                           ExecuteResult &result) {
  if (db_ == nullptr) {
    throw SqliteError("database is closed");
  }
  if (!values.is_null() && !values.is_array()) {
    throw SqliteError("values must be a list");
  }
  const std::size_t count = values.is_array() ? values.size() : 0;
  std::size_t next = 0;
  const char *tail = sql.c_str();
  const char *const end = tail + sql.size();
  while (tail < end) {
    const char *rest = nullptr;
    Statement stmt = prepare(db_, tail, end, &rest);
    tail = rest;
    if (!stmt) {
      continue; // only white space or a comment
    }
    const auto params = parameter_count(stmt.get());
    if (next + params > count) {
      throw SqliteError("a statement needs " + std::to_string(params) + " values but " +
                        std::to_string(count - next) + " are left");
    }
    for (std::size_t i = 0; i < params; ++i) {
      bind_value(stmt.get(), static_cast<int>(i + 1), values[next + i], next + i + 1);
    }
    next += params;
    if (next != count && only_blank(tail, end)) {
      throw SqliteError(std::to_string(count - next) +
                        " values left over after the last statement");
    }
    step_all(stmt.get(), on_row, result);
  }
  if (next != count) {
    throw SqliteError(std::to_string(count - next) + " values left over after the last statement");
  }
  result.last_insert_id = sqlite3_last_insert_rowid(db_);
}

template <typename OnRow>
void SqliteConnection::step_all(sqlite3_stmt *stmt, OnRow &&on_row, ExecuteResult &result) {
  const auto before = sqlite3_total_changes64(db_);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    on_row(stmt);
  }
  if (rc != SQLITE_DONE) {
    throw SqliteError(sqlite3_errmsg(db_));
  }
  // Counts only statements that changed rows: sqlite3_changes keeps the last DML's count.
  if (sqlite3_total_changes64(db_) != before) {
    result.rows_affected += sqlite3_changes64(db_);
  }
}

template <typename BindRow>
SqliteConnection::ExecuteResult SqliteConnection::run_rows(const std::string &sql, std::size_t rows,
                                                           BindRow &&bind_row) {
  if (db_ == nullptr) {
    throw SqliteError("database is closed");
  }
  const char *const end = sql.c_str() + sql.size();
  const char *rest = nullptr;
  Statement stmt = prepare(db_, sql.c_str(), end, &rest);
  if (!stmt || !only_blank(rest, end)) {
    throw SqliteError("a batch runs exactly one statement");
  }
  const auto params = parameter_count(stmt.get());
  ExecuteResult result;
  for (std::size_t r = 0; r < rows; ++r) {
    sqlite3_reset(stmt.get());
    bind_row(stmt.get(), r, params);
    step_all(
        stmt.get(), [](sqlite3_stmt *) {}, result);
  }
  result.last_insert_id = sqlite3_last_insert_rowid(db_);
  return result;
}

bool SqliteConnection::begin_batch() {
  if (db_ == nullptr) {
    throw SqliteError("database is closed");
  }
  // Inside a transaction the page opened, a savepoint keeps the batch all-or-nothing
  // without ending that transaction.
  const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
  exec_plain(own_transaction ? "BEGIN IMMEDIATE" : "SAVEPOINT quelvar_batch");
  return own_transaction;
}

void SqliteConnection::end_batch(bool own_transaction, bool commit) {
  if (db_ == nullptr) {
    return; // closing undid it
  }
  if (commit) {
    try {
      exec_plain(own_transaction ? "COMMIT" : "RELEASE quelvar_batch");
      return;
    } catch (...) {
      end_batch(own_transaction, false);
      throw;
    }
  }
  // The batch's own error is what the caller needs; the undo is best effort.
  sqlite3_exec(db_,
               own_transaction ? "ROLLBACK" : "ROLLBACK TO quelvar_batch; RELEASE quelvar_batch",
               nullptr, nullptr, nullptr);
}

template <typename BindRow>
SqliteConnection::ExecuteResult SqliteConnection::run_batch(const std::string &sql,
                                                            std::size_t rows, BindRow &&bind_row) {
  const bool own_transaction = begin_batch();
  ExecuteResult result;
  try {
    result = run_rows(sql, rows, bind_row);
  } catch (...) {
    end_batch(own_transaction, false);
    throw;
  }
  end_batch(own_transaction, true);
  return result;
}

SqliteConnection::ExecuteResult SqliteConnection::execute_batch(const std::string &sql,
                                                                const nlohmann::json &rows) {
  if (!rows.is_array()) {
    throw SqliteError("batch must be a list of value lists");
  }
  std::size_t position = 0;
  return run_batch(sql, rows.size(), [&](sqlite3_stmt *stmt, std::size_t r, std::size_t params) {
    const auto &row = rows[r];
    if (!row.is_array() || row.size() != params) {
      throw SqliteError("batch row " + std::to_string(r + 1) + " has " +
                        std::to_string(row.is_array() ? row.size() : 0) +
                        " values but the statement needs " + std::to_string(params));
    }
    for (std::size_t i = 0; i < params; ++i) {
      bind_value(stmt, static_cast<int>(i + 1), row[i], ++position);
    }
  });
}

void SqliteConnection::bind_packed_row(sqlite3_stmt *stmt, const PackedBatch &batch,
                                       std::size_t row, std::size_t params) {
  if (batch.columns() != params) {
    throw SqliteError("batch rows have " + std::to_string(batch.columns()) +
                      " values but the statement needs " + std::to_string(params));
  }
  for (std::size_t i = 0; i < params; ++i) {
    bind_packed(stmt, static_cast<int>(i + 1), batch, batch.at(row, i));
  }
}

SqliteConnection::ExecuteResult SqliteConnection::execute_batch(const PackedBatch &batch) {
  return run_batch(batch.query(), batch.rows(),
                   [&](sqlite3_stmt *stmt, std::size_t r, std::size_t params) {
                     bind_packed_row(stmt, batch, r, params);
                   });
}

void SqliteConnection::begin_parts() { parts_own_transaction_ = begin_batch(); }

SqliteConnection::ExecuteResult SqliteConnection::execute_part(const PackedBatch &part) {
  return run_rows(part.query(), part.rows(),
                  [&](sqlite3_stmt *stmt, std::size_t r, std::size_t params) {
                    bind_packed_row(stmt, part, r, params);
                  });
}

void SqliteConnection::end_parts(bool commit) { end_batch(parts_own_transaction_, commit); }

SqliteConnection::ExecuteResult SqliteConnection::execute(const std::string &sql,
                                                          const nlohmann::json &values) {
  ExecuteResult result;
  run(
      sql, values, [](sqlite3_stmt *) {}, result);
  return result;
}

nlohmann::json SqliteConnection::select(const std::string &sql, const nlohmann::json &values) {
  ExecuteResult ignored;
  nlohmann::json rows = nlohmann::json::array();
  run(
      sql, values,
      [&rows](sqlite3_stmt *stmt) {
        nlohmann::json row = nlohmann::json::object();
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
          row[sqlite3_column_name(stmt, i)] = column_value(stmt, i);
        }
        rows.push_back(std::move(row));
      },
      ignored);
  return rows;
}

} // namespace quelvar::host
