/*
 * Invokes the responder inside call() itself, passing the not-available answer built from the
 * call.
 */
#include "host/services/unavailable_service.hpp"

#include "host/services/call_args.hpp"

namespace quelvar::host {

void UnavailableService::call(HostCall call, Responder respond) { respond(not_available(call)); }

} // namespace quelvar::host
