#pragma once
// HostEvents: page subscriptions to named events.
//   listen {event, handler} -> event id (handler is a page callback id)
//   unlisten {event, eventId} -> null
//   emit {event, payload}, emit_to {target, event, payload} -> null; every listener of the
//        event gets {event, payload, id} through DesktopUi::run_page_callback.
// The host itself emits no drag events: native file-drop handling is off, so dropped
// files reach the page as ordinary drop events.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host/services/desktop_ui.hpp"
#include "host/services/service.hpp"

namespace quelvar::host {

class EventsService final : public Service {
public:
  explicit EventsService(DesktopUi &ui) : ui_(ui) {}
  std::string_view name() const noexcept override { return "HostEvents"; }
  void call(HostCall call, Responder respond) override;

  /// Delivers `payload` to every listener of `event`. Any thread.
  void emit(const std::string &event, const nlohmann::json &payload);

private:
  struct Listener {
    std::string event;
    std::uint32_t handler; ///< page callback id
  };
  DesktopUi &ui_; ///< run_page_callback is thread-safe
  std::mutex mutex_;
  std::uint32_t next_id_ = 1;                   ///< guarded by `mutex_`
  std::map<std::uint32_t, Listener> listeners_; ///< by event id; guarded by `mutex_`
};

} // namespace quelvar::host
