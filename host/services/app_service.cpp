/*
 * Answers the page's questions about the program's identity from compile-time constants. Nothing
 * here waits or touches shared state: `call` compares the operation name and answers exactly once
 * before it returns, with a value or an error reply.
 */
#include "host/services/app_service.hpp"

#include "host/config/application_context.hpp"
#include "host/services/call_args.hpp"

#ifndef QUELVAR_VERSION
#error "QUELVAR_VERSION comes from the project version in CMake"
#endif

namespace quelvar::host {

void AppService::call(HostCall call, Responder respond) {
  const std::string &op = call.operation;
  if (op == "name") {
    respond(HostReply::value(kName));
  } else if (op == "version") {
    respond(HostReply::value(QUELVAR_VERSION));
  } else if (op == "identifier") {
    respond(HostReply::value(std::string(kAppIdentifier)));
  } else if (op == "bundle_type" || op == "register_listener" || op == "remove_listener" ||
             op == "platform_version") {
    respond(not_available(call));
  } else {
    respond(unknown_operation(call));
  }
}

} // namespace quelvar::host
