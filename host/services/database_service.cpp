#include "host/services/database_service.hpp"

#include <atomic>
#include <charconv>
#include <deque>
#include <exception>
#include <functional>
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

  /// The batch in parts being written (D5).
  struct Parts {
    std::string id;
    std::size_t count = 0; ///< parts it has
    std::size_t seen = 0;  ///< parts arrived so far
    std::int64_t rows = 0; ///< rows its parts changed so far
    /// Set once it was undone while parts were still to come; they answer this text.
    std::optional<std::string> failure;
  };

  /// True while a batch in parts is open, neither committed nor undone.
  bool writing_parts() const { return parts && !parts->failure; }
  /// Runs `task` now, or, while a batch other than `batch` is being written, once it has
  /// ended (D5).
  void run_or_hold(const std::string &batch, std::function<void()> task) {
    if (writing_parts() && parts->id != batch) {
      held.push_back(std::move(task));
    } else {
      task();
    }
  }
  /// Runs the calls that waited, in arrival order, until one of them opens a batch.
  void release() {
    while (!held.empty() && !writing_parts()) {
      auto task = std::move(held.front());
      held.pop_front();
      task();
    }
  }

  const fs::path file;                          ///< immutable
  std::unique_ptr<SqliteConnection> connection; ///< `worker` thread only; null until opened
  std::optional<Parts> parts;                   ///< `worker` thread only
  std::deque<std::function<void()>> held;       ///< `worker` thread only
  SerialWorker worker; ///< declared last: joins first, while the fields above still live
};

namespace {

/// Queues `work` on the database's worker behind every earlier call; there it waits while a
/// batch in parts is written (D5), and is answered as post_reply does.
template <typename Db, typename Work>
void post_call(const std::shared_ptr<Db> &db, Responder respond, Work work) {
  db->worker.post([db, respond = std::move(respond), work = std::move(work)]() mutable {
    db->run_or_hold({}, [respond = std::move(respond), work = std::move(work)]() mutable {
      reply_with(respond, work);
    });
  });
}

/// The `parts` header: a whole number from 1.
std::size_t parts_of(const HostCall &call) {
  const auto it = call.headers.find("parts");
  std::size_t n = 0;
  if (it != call.headers.end()) {
    const auto &text = it->second;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n > 0) {
      return n;
    }
  }
  throw std::invalid_argument("a batch in parts needs its number of parts");
}

} // namespace

DatabaseService::DatabaseService(fs::path data_dir, std::chrono::milliseconds part_wait)
    : data_dir_(std::move(data_dir)), part_wait_(part_wait) {}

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
      raw->held.clear(); // their calls go unanswered, as the program ends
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
  post_call(db, std::move(respond), [db, url, data_dir = data_dir_] {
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
  const auto batch = call.headers.find("batch");
  if (batch != call.headers.end()) {
    const std::size_t parts = parts_of(call);
    db->worker.post([this, db, id = batch->second, parts, body = std::move(call.raw),
                     respond = std::move(respond)]() mutable {
      db->run_or_hold(id, [this, db, id, parts, body = std::move(body),
                           respond = std::move(respond)]() mutable {
        write_part(db, id, parts, std::move(body), respond);
      });
    });
    return;
  }
  // Read on the database's worker: a batch may hold many megabytes.
  post_call(db, std::move(respond), [db, key, body = std::move(call.raw)]() mutable {
    if (!db->connection) {
      return HostReply::error("database " + key + " is not loaded");
    }
    const PackedBatch batch(std::move(body));
    const auto r = db->connection->execute_batch(batch);
    return HostReply::value(nlohmann::json::array({r.rows_affected, r.last_insert_id}));
  });
}

void DatabaseService::write_part(const std::shared_ptr<OpenDatabase> &db, const std::string &batch,
                                 std::size_t parts, std::vector<std::uint8_t> body,
                                 const Responder &respond) {
  auto &d = *db;
  auto write = [&]() -> HostReply {
    if (!d.connection) {
      return HostReply::error("database sqlite:" + d.file.filename().string() + " is not loaded");
    }
    if (d.parts && d.parts->id != batch) {
      d.parts.reset(); // an undone batch whose parts stopped coming
    }
    if (!d.parts) {
      d.parts.emplace();
      d.parts->id = batch;
      d.parts->count = parts;
      try {
        d.connection->begin_parts();
      } catch (const std::exception &e) {
        d.parts->failure = e.what(); // every part answers it
      }
    }
    auto &p = *d.parts;
    const bool last = ++p.seen >= p.count;
    if (p.failure) {
      const std::string failure = *p.failure;
      if (last) {
        d.parts.reset();
      }
      return HostReply::error(failure);
    }
    SqliteConnection::ExecuteResult r;
    try {
      r = d.connection->execute_part(PackedBatch(std::move(body)));
      if (last) {
        d.connection->end_parts(true);
      }
    } catch (const std::exception &e) {
      d.connection->end_parts(false);
      if (last) {
        d.parts.reset();
      } else {
        p.failure = e.what();
      }
      throw;
    }
    p.rows += r.rows_affected;
    if (last) {
      const auto rows = p.rows;
      d.parts.reset();
      return HostReply::value(nlohmann::json::array({rows, r.last_insert_id}));
    }
    // A page that went away sends no more parts: undo the batch rather than hold the
    // database for ever.
    d.worker.post_after(part_wait_, [weak = std::weak_ptr(db), batch, seen = p.seen] {
      const auto db = weak.lock();
      if (!db || !db->parts || db->parts->id != batch || db->parts->seen != seen ||
          db->parts->failure) {
        return;
      }
      if (db->connection) {
        db->connection->end_parts(false);
      }
      db->parts->failure = "the batch was undone: its next part did not come";
      db->release();
    });
    return HostReply::value(nlohmann::json::array({r.rows_affected, 0}));
  };
  reply_with(respond, write);
  d.release();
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
  post_call(db, std::move(respond),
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
      db->run_or_hold({}, [db, pending] {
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
    });
  }
}

} // namespace quelvar::host
