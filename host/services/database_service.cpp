#include "host/services/database_service.hpp"

#include <atomic>
#include <exception>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "host/services/call_args.hpp"
#include "host/services/packed_batch.hpp"
#include "host/services/post_reply.hpp"
#include "host/services/serial_worker.hpp"
#include "host/services/sqlite_connection.hpp"

namespace quelvar::host {
namespace fs = std::filesystem;

struct DatabaseService::OpenDatabase {
  explicit OpenDatabase(fs::path f) : file(std::move(f)), worker("qv-sqlite") {}
  const fs::path file;                          ///< immutable
  std::unique_ptr<SqliteConnection> connection; ///< `worker` thread only; null until opened
  SerialWorker worker; ///< declared last: joins first, while the fields above still live
};

DatabaseService::DatabaseService(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

DatabaseService::~DatabaseService() {
  std::map<std::string, std::shared_ptr<OpenDatabase>> open;
  {
    std::lock_guard lock(mutex_);
    open.swap(open_);
  }
  // Let each worker finish what was asked of it, so statements already sent still land.
  for (auto &[key, db] : open) {
    std::promise<void> done;
    auto finished = done.get_future();
    db->worker.post([raw = db.get(), &done] {
      raw->connection.reset();
      done.set_value();
    });
    finished.wait();
  }
}

std::optional<fs::path> DatabaseService::file_for_url(const fs::path &data_dir,
                                                      const std::string &url) {
  static constexpr std::string_view kScheme = "sqlite:";
  if (url.compare(0, kScheme.size(), kScheme) != 0) {
    return std::nullopt;
  }
  const std::string file = url.substr(kScheme.size());
  // D1: a plain name, so the file can only ever be in the data folder.
  if (file.empty() || file == "." || file == ".." ||
      file.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  return data_dir / file;
}

void DatabaseService::call(HostCall call, Responder respond) {
  try {
    if (call.operation == "load") {
      load(call, respond);
    } else if (call.operation == "execute") {
      run_statement(call, respond, false);
    } else if (call.operation == "select") {
      run_statement(call, respond, true);
    } else if (call.operation == "close") {
      close(call, respond);
    } else {
      respond(unknown_operation(call));
    }
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

void DatabaseService::load(const HostCall &call, Responder &respond) {
  const std::string url = required_string(call, "url");
  auto file = file_for_url(data_dir_, url);
  if (!file) {
    respond(HostReply::error("HostDatabase.load: invalid database url \"" + url +
                             "\" (expected sqlite: followed by a plain file name)"));
    return;
  }
  std::shared_ptr<OpenDatabase> db;
  {
    std::lock_guard lock(mutex_);
    auto &slot = open_[url];
    if (!slot) {
      slot = std::make_shared<OpenDatabase>(*file);
    }
    db = slot; // D3: the same entry, so the same connection
  }
  post_reply(db->worker, std::move(respond), [db, url, data_dir = data_dir_] {
    if (!db->connection) {
      std::error_code ec;
      fs::create_directories(data_dir, ec); // a failure shows as SQLite's open error
      db->connection = std::make_unique<SqliteConnection>(db->file);
    }
    return HostReply::value(url);
  });
}

std::shared_ptr<DatabaseService::OpenDatabase> DatabaseService::find(const std::string &key) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(key);
  return it == open_.end() ? nullptr : it->second;
}

void DatabaseService::run_packed_batch(HostCall &call, Responder &respond) {
  const std::string key = PackedBatch::database_of(call.raw);
  auto db = find(key);
  if (!db) {
    respond(HostReply::error("database " + key + " is not loaded"));
    return;
  }
  // Read on the database's worker: a batch may hold many megabytes.
  post_reply(db->worker, std::move(respond), [db, key, body = std::move(call.raw)]() mutable {
    if (!db->connection) {
      return HostReply::error("database " + key + " is not loaded");
    }
    const PackedBatch batch(std::move(body));
    const auto r = db->connection->execute_batch(batch);
    return HostReply::value(nlohmann::json::array({r.rows_affected, r.last_insert_id}));
  });
}

void DatabaseService::run_statement(HostCall &call, Responder &respond, bool select) {
  if (!select && !call.raw.empty()) {
    run_packed_batch(call, respond);
    return;
  }
  const std::string key = required_string(call, "db");
  std::string query = required_string(call, "query");
  // D4: a batch is the one extension of execute; select has none.
  const auto batch_arg = call.args.find("batch");
  const bool batch = !select && batch_arg != call.args.end() && !batch_arg->is_null();
  // The values are moved out of the call, not copied: a batch may hold many megabytes.
  const auto values_arg = batch ? batch_arg : call.args.find("values");
  nlohmann::json values =
      values_arg == call.args.end() ? nlohmann::json::array() : std::move(*values_arg);
  auto db = find(key);
  if (!db) {
    respond(HostReply::error("database " + key + " is not loaded"));
    return;
  }
  // D2: queued behind every earlier call for this database.
  post_reply(db->worker, std::move(respond),
             [db, key, select, batch, query = std::move(query), values = std::move(values)] {
               if (!db->connection) {
                 return HostReply::error("database " + key + " is not loaded");
               }
               if (select) {
                 return HostReply::value(db->connection->select(query, values));
               }
               const auto r = batch ? db->connection->execute_batch(query, values)
                                    : db->connection->execute(query, values);
               return HostReply::value(nlohmann::json::array({r.rows_affected, r.last_insert_id}));
             });
}

void DatabaseService::close(const HostCall &call, Responder &respond) {
  const auto key = optional_string(call, "db");
  std::vector<std::shared_ptr<OpenDatabase>> closing;
  {
    std::lock_guard lock(mutex_);
    if (key) {
      const auto it = open_.find(*key);
      if (it == open_.end()) {
        respond(HostReply::error("database " + *key + " is not loaded"));
        return;
      }
      closing.push_back(std::move(it->second));
      open_.erase(it);
    } else {
      for (auto &[k, db] : open_) {
        closing.push_back(std::move(db));
      }
      open_.clear();
    }
  }
  if (closing.empty()) {
    respond(HostReply::nothing());
    return;
  }
  // Each database closes on its own worker after its queued calls; the reply goes out
  // when the last one is closed, carrying the first failure if any.
  struct Pending {
    std::atomic<std::size_t> left;
    std::mutex mutex;
    std::string first_error; ///< guarded by `mutex`
    Responder respond;
  };
  auto pending = std::make_shared<Pending>();
  pending->left = closing.size();
  pending->respond = std::move(respond);
  for (auto &db : closing) {
    db->worker.post([db, pending] {
      try {
        if (db->connection) {
          db->connection->close();
          db->connection.reset();
        }
      } catch (const std::exception &e) {
        std::lock_guard lock(pending->mutex);
        if (pending->first_error.empty()) {
          pending->first_error = e.what();
        }
      }
      if (--pending->left == 0) {
        pending->respond(pending->first_error.empty() ? HostReply::nothing()
                                                      : HostReply::error(pending->first_error));
      }
    });
  }
}

} // namespace quelvar::host
