#pragma once

#include "../core/db_pool.hpp"
#include "catalogue.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quelvar::gateway {

// Holds the current schema cache and rebuilds it on `NOTIFY pgrst, 'reload schema'` (the
// hosted convention, so migrations written for it work here) or on request (SIGHUP).
class CatalogueCache {
public:
  explicit CatalogueCache(DbPool &admin) : conninfo_(admin.conninfo()) {}
  CatalogueCache(const CatalogueCache &) = delete;
  CatalogueCache &operator=(const CatalogueCache &) = delete;
  ~CatalogueCache() { stop(); }

  // Reads the schema now (start-up); throws when the database cannot be read.
  void reload_now();
  // Starts the listener thread (LISTEN pgrst).
  void start_listening();
  void request_reload();
  void stop();
  std::shared_ptr<const Catalogue> current() const;

private:
  void listen_loop();

  std::string conninfo_;                     // immutable
  mutable std::mutex mutex_;                 // guards current_
  std::shared_ptr<const Catalogue> current_; // guarded by mutex_
  std::atomic<bool> reload_requested_{false};
  std::atomic<bool> stopping_{false};
  std::thread listener_; // owned; joined by stop()
};

} // namespace quelvar::gateway
