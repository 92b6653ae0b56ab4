/*
 * Holds sessions by weak reference, so the hub does not prolong their lives; publish locks each
 * one just for the length of its on_change call.
 */
#include "realtime_hub.hpp"

#include "realtime_session.hpp"

#include <algorithm>

namespace quelvar::gateway::realtime {

void RealtimeHub::add(const std::shared_ptr<RealtimeSession> &session) {
  sessions_.push_back(session);
}

void RealtimeHub::publish(const ChangeEvent &change) {
  std::erase_if(sessions_, [](const auto &weak) { return weak.expired(); });
  for (const auto &weak : sessions_) {
    if (auto session = weak.lock())
      session->on_change(change);
  }
}

} // namespace quelvar::gateway::realtime
