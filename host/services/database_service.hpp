#pragma once
// HostDatabase: SQLite databases in the program's data folder.
//
// Invariants:
//  D1. A database is named by "sqlite:<file>" where <file> is a plain file name: not
//      empty, not "." or "..", no "/" or "\\", no NUL. It always lives directly in the data
//      folder; the url is the key of the open database.
//  D2. One connection per key, owned by one SerialWorker: every statement of that database
//      runs on that thread in the order the calls arrived (load, execute, select, close).
//  D3. Loading an open key again answers the same key and keeps the same connection.
//  D4. execute with `batch` (a list of value lists) runs its one statement, prepared once,
//      for every list in one transaction: all rows are written or none, and a failure
//      answers SQLite's own error text.
//  D5. A batch may come as several packed calls that name it (headers `batch`, its id, and
//      `parts`, how many calls it has). Its parts run in arrival order inside one transaction,
//      committed with the last part: all rows of every part are written or none. Calls that
//      are not its parts wait until it has committed or been undone, so nothing sees part of
//      it or joins its transaction. A failing part undoes the whole batch and answers SQLite's
//      text; its later parts answer that text too. A batch that gets no part for
//      `kPartWait` is undone, so a page that went away cannot hold the database.
//
// Operations: load {url} -> url; execute {db, query, values} or {db, query, batch} ->
// [rowsAffected, lastInsertId];
// select {db, query, values} -> [row objects]; close {db?} -> null (all when db is absent).
// Errors are SQLite's own texts (see SqliteConnection).

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/services/service.hpp"

namespace quelvar::host {

class DatabaseService final : public Service {
public:
  /// How long a batch in parts waits for its next part before it is undone (D5).
  static constexpr std::chrono::milliseconds kPartWait{30'000};

  explicit DatabaseService(std::filesystem::path data_dir,
                           std::chrono::milliseconds part_wait = kPartWait);
  ~DatabaseService() override;

  std::string_view name() const noexcept override { return "HostDatabase"; }
  void call(HostCall call, Responder respond) override;

  /// The file a url names, or nullopt when it breaks D1.
  static std::optional<std::filesystem::path> file_for_url(const std::filesystem::path &data_dir,
                                                           const std::string &url);

private:
  struct OpenDatabase;
  void load(const HostCall &call, Responder &respond);
  void run_statement(HostCall &call, Responder &respond, bool select);
  /// `execute` with a raw body: a batch in the page's compact form (packed_batch.hpp).
  void run_packed_batch(HostCall &call, Responder &respond);
  /// One part of a batch in parts (D5), on the database's worker.
  void write_part(const std::shared_ptr<OpenDatabase> &db, const std::string &batch,
                  std::size_t parts, std::vector<std::uint8_t> body, const Responder &respond);
  void close(const HostCall &call, Responder &respond);
  std::shared_ptr<OpenDatabase> find(const std::string &key);

  const std::filesystem::path data_dir_;      ///< immutable
  const std::chrono::milliseconds part_wait_; ///< immutable
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<OpenDatabase>> open_; ///< guarded by `mutex_`
};

} // namespace quelvar::host
