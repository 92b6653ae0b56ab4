// Listens on the database's `quelvar_realtime` notification channel on a thread of its own
// (a LISTEN connection blocks between notifications) and hands every change to `deliver`.
// Reconnects after a lost connection; on each (re)connect it first attaches the change trigger
// to tables created since the last start.
#pragma once

#include "change_event.hpp"

#include <functional>
#include <string>
#include <thread>

namespace quelvar::gateway::realtime {

class ChangeListener {
public:
  // `deliver` runs on the listener thread; it must only hand the event over (e.g. post it).
  ChangeListener(std::string conninfo, std::function<void(ChangeEvent)> deliver);
  ChangeListener(const ChangeListener &) = delete;
  ChangeListener &operator=(const ChangeListener &) = delete;
  ~ChangeListener(); // stops and joins the thread (within one poll interval)

private:
  void run(std::stop_token stop);

  std::string conninfo_;                     // immutable
  std::function<void(ChangeEvent)> deliver_; // immutable; called on the listener thread only
  std::jthread thread_;                      // last member: starts after the others exist
};

} // namespace quelvar::gateway::realtime
