/*
 * Runs a background thread that holds a PostgreSQL LISTEN connection and passes parsed changes to
 * the callback. The outer loop of run connects, attaches the triggers and listens; the inner loop
 * waits for data until a stop is requested or the connection fails, and a failure leads back to
 * the outer loop. PostgreSQL keeps no notifications for absent listeners, so changes announced
 * between two connections are not delivered.
 */
#include "change_listener.hpp"

#include "../core/log.hpp"
#include "../core/pg.hpp"

#include <poll.h>

#include <chrono>

namespace quelvar::gateway::realtime {

namespace {
// How long a poll waits before looking at the stop request again.
constexpr int kPollMillis = 500;
// Pause before reconnecting after a failure.
constexpr auto kReconnectDelay = std::chrono::seconds(1);

struct NotifyDeleter {
  void operator()(PGnotify *n) const noexcept { PQfreemem(n); }
};
} // namespace

ChangeListener::ChangeListener(std::string conninfo, std::function<void(ChangeEvent)> deliver)
    : conninfo_(std::move(conninfo)), deliver_(std::move(deliver)),
      thread_([this](std::stop_token stop) { run(stop); }) {}

ChangeListener::~ChangeListener() {
  thread_.request_stop();
  if (thread_.joinable())
    thread_.join();
}

void ChangeListener::run(std::stop_token stop) {
  bool reported = false;
  while (!stop.stop_requested()) {
    PgConn conn(conninfo_);
    if (conn.ok()) {
      const PgResult attach = conn.exec("select private.realtime_attach_triggers()");
      // A failed attach is only logged; listening still goes ahead for tables that already have
      // the trigger.
      if (!attach.ok())
        fail("realtime attach triggers", attach.message());
    }
    const bool listening = conn.ok() && conn.exec(std::string("listen ") + kNotifyChannel).ok();
    if (!listening) {
      if (!reported)
        fail("realtime listen", conn.error());
      reported = true;
      for (int i = 0; i < 10 && !stop.stop_requested(); ++i)
        std::this_thread::sleep_for(kReconnectDelay / 10);
      continue;
    }
    reported = false;
    while (!stop.stop_requested()) {
      pollfd fd{PQsocket(conn.get()), POLLIN, 0};
      const int ready = ::poll(&fd, 1, kPollMillis);
      if (ready < 0)
        break;
      if (ready == 0)
        continue;
      if (PQconsumeInput(conn.get()) == 0) {
        fail("realtime listen", conn.error());
        break; // reconnect
      }
      // PQnotifies does not read the socket itself, so input is consumed first; one read may bring
      // several notifications, hence the loop. Payloads that do not parse are dropped.
      while (std::unique_ptr<PGnotify, NotifyDeleter> n{PQnotifies(conn.get())}) {
        if (auto change = parse_change_event(n->extra))
          deliver_(std::move(*change));
      }
    }
  }
}

} // namespace quelvar::gateway::realtime
