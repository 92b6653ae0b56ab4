/*
 * Lets the page give up an object it holds by handle: the id is read from the arguments and the
 * shared table drops its entry, or the reply names the unknown id.
 */
#include "host/services/resources_service.hpp"

#include <exception>

#include "host/services/call_args.hpp"

namespace quelvar::host {

void ResourcesService::call(HostCall call, Responder respond) {
  if (call.operation != "close") {
    respond(unknown_operation(call));
    return;
  }
  std::uint32_t rid = 0;
  try {
    rid = required_u32(call, "rid");
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
    return;
  }
  // A second close of the same id ends here, because the first erased the entry.
  if (!table_->close(rid)) {
    respond(HostReply::error("HostResources.close: no resource with id " + std::to_string(rid)));
    return;
  }
  respond(HostReply::nothing());
}

} // namespace quelvar::host
