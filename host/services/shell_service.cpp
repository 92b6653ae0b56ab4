/*
 * Hands an address from the page to the system: it is read and checked on the calling thread, and
 * only an allowed one is queued on the pool, where it is opened and the call answered.
 */
#include "host/services/shell_service.hpp"

#include <exception>

#include "host/config/scopes.hpp"
#include "host/services/call_args.hpp"
#include "host/services/post_reply.hpp"

namespace quelvar::host {

void ShellService::call(HostCall call, Responder respond) {
  try {
    if (call.operation != "open") {
      respond(unknown_operation(call));
      return;
    }
    const std::string address = required_string(call, "path");
    if (!shell_address_allowed(address)) {
      respond(HostReply::error("HostShell.open: address not allowed: " + address));
      return;
    }
    // Captures the launcher itself, not `this`, so the queued work does not need the service to be
    // alive. An exception from the launch becomes the error reply.
    post_reply(*pool_, std::move(respond), [launcher = launcher_, address] {
      launcher->open_uri(address);
      return HostReply::nothing();
    });
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

} // namespace quelvar::host
