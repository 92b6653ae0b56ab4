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
    sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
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
  // Foreign keys are off by default in SQLite and are a per-connection setting.
  char *error = nullptr;
  if (sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    sqlite3_close_v2(db_);
    db_ = nullptr;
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
    sqlite3_stmt *raw = nullptr;
    const char *rest = nullptr;
    if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &raw, &rest) != SQLITE_OK) {
      throw SqliteError(sqlite3_errmsg(db_));
    }
    Statement stmt(raw);
    tail = rest;
    if (!stmt) {
      continue; // only white space or a comment
    }
    const auto params = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt.get()));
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
    const auto before = sqlite3_total_changes64(db_);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      on_row(stmt.get());
    }
    if (rc != SQLITE_DONE) {
      throw SqliteError(sqlite3_errmsg(db_));
    }
    // Counts only statements that changed rows: sqlite3_changes keeps the last DML's count.
    if (sqlite3_total_changes64(db_) != before) {
      result.rows_affected += sqlite3_changes64(db_);
    }
  }
  if (next != count) {
    throw SqliteError(std::to_string(count - next) + " values left over after the last statement");
  }
  result.last_insert_id = sqlite3_last_insert_rowid(db_);
}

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
