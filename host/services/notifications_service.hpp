#pragma once
// HostNotifications: desktop notifications through the freedesktop notification server
// (libnotify over the D-Bus session bus).
//   is_permission_granted -> true when a notification server answers, false otherwise
//   request_permission    -> "granted" when a server answers, "default" when none does
//                            (nothing was decided by the user, so the page may ask again)
//   notify {options:{title, body}} -> null once the server accepted the notification;
//                            an error naming the reason when no server is reachable.
// There is no per-application permission on this desktop: reachability is the only
// honest answer, and a notification is never reported shown when it was not.
// All libnotify work runs on one worker thread, in order.

#include "host/services/serial_worker.hpp"
#include "host/services/service.hpp"

namespace quelvar::host {

class NotificationsService final : public Service {
public:
  NotificationsService();
  std::string_view name() const noexcept override { return "HostNotifications"; }
  void call(HostCall call, Responder respond) override;

private:
  SerialWorker worker_; ///< owns every libnotify call
};

} // namespace quelvar::host
