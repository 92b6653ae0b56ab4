#pragma once
// One open SQLite database file. Not thread-safe: the owner (one SerialWorker per file)
// makes every call from the same thread, which is also why the connection is opened
// without SQLite's own mutexes.
//
// Value mapping, both ways:
//   JSON -> SQLite: string -> TEXT, integer -> INTEGER, other number -> REAL,
//                   true/false -> 1/0, null -> NULL, array of 0..255 -> BLOB.
//   SQLite -> JSON: TEXT -> string, INTEGER/REAL -> number, BLOB -> array of numbers,
//                   NULL -> null.
//
// Binding rule for a text of several statements: the statements run in order and take the
// values in order, each as many as it has parameters (the largest "?NNN" index, or the
// count of "?"s). Too few values for a statement fail the call before that statement
// runs; values left over fail it before the last statement runs. Each statement commits on its own
// (autocommit) unless the text opens a transaction, so a failure leaves the statements before it
// applied.
//
// Batch rule: one statement, prepared once, runs for each list of values in turn inside one
// transaction (a savepoint when the caller already opened one). Any failing row undoes every
// row of the batch and the call fails with SQLite's error text.
//
// Confinement: statements reach only this one file. ATTACH/DETACH (and so VACUUM INTO),
// extension loading, writable_schema and the directory pragmas are refused on every
// connection (authorizer, no attached databases allowed, defensive mode), with SQLite's own
// error text.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "host/services/packed_batch.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace quelvar::host {

/// A failure of SQLite; `what()` is SQLite's own error text (sqlite3_errmsg).
class SqliteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class SqliteConnection {
public:
  /// Opens (creating when missing) the file and turns foreign keys on. Throws SqliteError.
  explicit SqliteConnection(const std::filesystem::path &file);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection &) = delete;
  SqliteConnection &operator=(const SqliteConnection &) = delete;
  SqliteConnection(SqliteConnection &&other) noexcept;
  SqliteConnection &operator=(SqliteConnection &&other) noexcept;

  struct ExecuteResult {
    std::int64_t rows_affected = 0;  ///< rows changed directly by the statements
    std::int64_t last_insert_id = 0; ///< the connection's last inserted rowid afterwards
  };

  /// Runs every statement of `sql` (rows they yield are discarded). Throws SqliteError.
  ExecuteResult execute(const std::string &sql, const nlohmann::json &values);
  /// Runs the one statement `sql` once per value list of `rows`, all in one transaction;
  /// a failure undoes the whole batch. Throws SqliteError.
  ExecuteResult execute_batch(const std::string &sql, const nlohmann::json &rows);
  /// The same for a batch in the page's compact form; its texts are bound in place.
  ExecuteResult execute_batch(const PackedBatch &batch);

  /// A batch sent in parts: `begin_parts` opens its one transaction (the batch rule's),
  /// `execute_part` writes one part's rows inside it, and `end_parts` commits every part or
  /// undoes them all. A failing commit undoes them too and throws SqliteError.
  void begin_parts();
  ExecuteResult execute_part(const PackedBatch &part);
  void end_parts(bool commit);
  /// Runs every statement of `sql` and returns the rows of all statements that yield rows,
  /// in order, each an object keyed by column name. Throws SqliteError.
  nlohmann::json select(const std::string &sql, const nlohmann::json &values);

  /// Closes now and reports a failure as SqliteError; the destructor only logs.
  void close();

private:
  template <typename OnRow>
  void run(const std::string &sql, const nlohmann::json &values, OnRow &&on_row,
           ExecuteResult &result);

  /// Prepares `sql` (exactly one statement) and runs it once per row inside one transaction,
  /// `bind_row(stmt, row, params)` binding each row's values.
  template <typename BindRow>
  ExecuteResult run_batch(const std::string &sql, std::size_t rows, BindRow &&bind_row);
  /// The same rows without the transaction.
  template <typename BindRow>
  ExecuteResult run_rows(const std::string &sql, std::size_t rows, BindRow &&bind_row);
  /// Opens a batch's transaction; true when it is its own, false for a savepoint inside the
  /// page's.
  bool begin_batch();
  /// Commits (throwing on failure, the batch then undone) or undoes the batch's transaction.
  void end_batch(bool own_transaction, bool commit);
  /// The packed rows' binding, shared by whole batches and parts.
  static void bind_packed_row(sqlite3_stmt *stmt, const PackedBatch &batch, std::size_t row,
                              std::size_t params);

  template <typename OnRow>
  void step_all(sqlite3_stmt *stmt, OnRow &&on_row, ExecuteResult &result);
  /// Runs fixed SQL text of the host's own; throws SqliteError.
  void exec_plain(const char *sql);

  sqlite3 *db_ = nullptr;              ///< owned; null once closed or moved from
  bool parts_own_transaction_ = false; ///< set by `begin_parts`
};

} // namespace quelvar::host
