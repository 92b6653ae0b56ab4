/*
 * Keeps the table of page subscriptions and delivers events to them. `listen` stores a page
 * callback under a fresh id, and `unlisten` needs that id together with the event name. `emit`,
 * called by the page or by the host, picks the matching listeners under the lock.
 */
#include "host/services/events_service.hpp"

#include <exception>
#include <stdexcept>
#include <vector>

#include "host/services/call_args.hpp"

namespace quelvar::host {

void EventsService::call(HostCall call, Responder respond) {
  try {
    const std::string &op = call.operation;
    if (op == "listen") {
      const std::string event = required_string(call, "event");
      const std::uint32_t handler = required_u32(call, "handler");
      std::uint32_t id = 0;
      {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        listeners_[id] = Listener{event, handler};
      }
      respond(HostReply::value(id));
    } else if (op == "unlisten") {
      const std::string event = required_string(call, "event");
      const std::uint32_t id = required_u32(call, "eventId");
      {
        std::lock_guard lock(mutex_);
        const auto it = listeners_.find(id);
        // An unknown id, or one that belongs to another event, removes nothing and is still
        // answered with null.
        if (it != listeners_.end() && it->second.event == event) {
          listeners_.erase(it);
        }
      }
      respond(HostReply::nothing());
    } else if (op == "emit" || op == "emit_to") {
      emit(required_string(call, "event"), call.args.value("payload", nlohmann::json()));
      respond(HostReply::nothing());
    } else {
      respond(unknown_operation(call));
    }
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

void EventsService::emit(const std::string &event, const nlohmann::json &payload) {
  // Copied under the lock and run after its release, so a callback that leads back to listen or
  // unlisten cannot deadlock on `mutex_`.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> targets; // (event id, handler)
  {
    std::lock_guard lock(mutex_);
    for (const auto &[id, l] : listeners_) {
      if (l.event == event) {
        targets.emplace_back(id, l.handler);
      }
    }
  }
  for (const auto &[id, handler] : targets) {
    ui_.run_page_callback(handler, {{"event", event}, {"payload", payload}, {"id", id}});
  }
}

} // namespace quelvar::host
