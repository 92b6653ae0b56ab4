#include "host/services/process_service.hpp"

#include <glib.h>

#include <memory>

#include "host/services/call_args.hpp"

namespace quelvar::host {
namespace {

// Long enough for the reply to reach the page before the process image is replaced.
constexpr guint kRelaunchDelayMs = 100;

} // namespace

void ProcessService::call(HostCall call, Responder respond) {
  if (call.operation != "restart") {
    respond(unknown_operation(call));
    return;
  }
  if (!relaunch_) {
    respond(HostReply::error("HostProcess.restart: relaunching is not available"));
    return;
  }
  respond(HostReply::nothing());
  auto relaunch = std::make_unique<std::function<void()>>(relaunch_);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRelaunchDelayMs,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()> *>(data))();
        return G_SOURCE_REMOVE;
      },
      relaunch.release(), [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

} // namespace quelvar::host
