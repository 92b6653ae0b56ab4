/*
 * Loads the schema catalogue and replaces it while readers go on using the old one. reload_now()
 * loads it on the caller's thread; after start_listening() a background thread does so on each
 * notification or requested reload. Both read the database first and hold the mutex only to swap
 * the pointer.
 */
#include "catalogue_cache.hpp"

#include "../core/log.hpp"

#include <sys/select.h>

#include <chrono>
#include <stdexcept>

namespace quelvar::gateway {

namespace {
constexpr auto kListenPollInterval = std::chrono::milliseconds(250);
constexpr auto kReconnectDelay = std::chrono::seconds(1);

std::shared_ptr<const Catalogue> read_catalogue(const PgConn &conn) {
  auto res = conn.exec(Catalogue::load_query());
  if (!res.ok() || res.rows() != 1)
    throw std::runtime_error("cannot read schema: " + res.message());
  return std::make_shared<const Catalogue>(
      Catalogue::from_json(nlohmann::json::parse(res.value(0, 0))));
}
} // namespace

void CatalogueCache::reload_now() {
  PgConn conn(conninfo_);
  if (!conn.ok())
    throw std::runtime_error("database unavailable: " + conn.error());
  auto cat = read_catalogue(conn);
  std::lock_guard lock(mutex_);
  current_ = std::move(cat);
}

// Returns a shared owner, so a caller's catalogue stays alive and unchanged even if a reload swaps
// in another.
std::shared_ptr<const Catalogue> CatalogueCache::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

// Only sets a flag; the listener picks it up after its current wait.
void CatalogueCache::request_reload() { reload_requested_ = true; }

void CatalogueCache::start_listening() {
  listener_ = std::thread([this] { listen_loop(); });
}

void CatalogueCache::stop() {
  stopping_ = true;
  if (listener_.joinable())
    listener_.join();
}

void CatalogueCache::listen_loop() {
  while (!stopping_) {
    PgConn conn(conninfo_);
    if (!conn.ok() || !conn.exec("LISTEN pgrst").ok()) {
      std::this_thread::sleep_for(kReconnectDelay);
      continue;
    }
    while (!stopping_ && conn.ok()) {
      int fd = PQsocket(conn.get());
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      // The seconds part is fixed at 0, so the interval must stay below one second: 250 ms becomes
      // 250000 microseconds.
      timeval tv{0,
                 static_cast<suseconds_t>(std::chrono::microseconds(kListenPollInterval).count())};
      if (select(fd + 1, &set, nullptr, nullptr, &tv) > 0)
        PQconsumeInput(conn.get());
      bool notified = false;
      // Drains the queue first, so a burst of notifications causes one reload.
      while (PGnotify *n = PQnotifies(conn.get())) {
        notified = true;
        PQfreemem(n);
      }
      if (notified || reload_requested_.exchange(false)) {
        try {
          auto cat = read_catalogue(conn);
          std::lock_guard lock(mutex_);
          current_ = std::move(cat);
          log_info("schema cache reloaded");
        } catch (const std::exception &e) {
          // A failed reload leaves the previous catalogue in place.
          fail("schema reload", e.what());
        }
      }
    }
  }
}

} // namespace quelvar::gateway
