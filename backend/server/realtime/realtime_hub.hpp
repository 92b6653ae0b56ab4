// Fans database changes out to the connected realtime sessions. Network thread only.
#pragma once

#include "change_event.hpp"

#include <memory>
#include <vector>

namespace quelvar::gateway::realtime {

class RealtimeSession;

class RealtimeHub {
public:
  void add(const std::shared_ptr<RealtimeSession> &session);
  // Hands the change to every live session; forgets sessions that have ended.
  void publish(const ChangeEvent &change);

private:
  std::vector<std::weak_ptr<RealtimeSession>> sessions_; // network thread only
};

} // namespace quelvar::gateway::realtime
