#include "host/services/shell_service.hpp"

#include <exception>

#include "host/config/scopes.hpp"
#include "host/services/call_args.hpp"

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
    pool_->post([launcher = launcher_, address, respond = std::move(respond)] {
      try {
        launcher->open_uri(address);
        respond(HostReply::nothing());
      } catch (const std::exception &e) {
        respond(HostReply::error(e.what()));
      }
    });
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

} // namespace quelvar::host
