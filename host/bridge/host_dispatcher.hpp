#pragma once
// Admits or refuses each call from the page and hands admitted calls to their service.
//
// Invariants (every call, whatever its transport):
//  1. Nothing runs before the invoke key, the caller's origin and the grant of
//     `<Service>.<operation>` for window `main` have all been checked, in that order.
//  2. A refusal answers an error text naming the operation; it never reveals the key.
//  3. Each call is answered exactly once, also when a service throws or answers twice.
//  4. JSON arguments nested deeper than kMaxJsonDepth are refused before any value is built.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/config/grants.hpp"
#include "host/services/service.hpp"
#include "incoming_call.hpp"
#include "invoke_key.hpp"
#include "wire_reply.hpp"

namespace quelvar::host {

class HostDispatcher {
public:
  using GrantCheck = std::function<bool(std::string_view window, std::string_view origin,
                                        std::string_view service, std::string_view operation)>;
  /// Answers one call; may be invoked from any thread (the shell marshals it).
  using Done = std::function<void(WireReply)>;

  /// `page_origins`: the origins whose pages are the program's own (the app origin, and the
  /// development server's in a development run).
  HostDispatcher(InvokeKey key, std::vector<std::unique_ptr<Service>> services, GrantCheck grant,
                 std::vector<std::string> page_origins = {std::string(kAppOrigin)});

  /// Checks `call` and, when admitted, runs it on its service. Main thread only.
  void dispatch(IncomingCall call, Done done);

  /// Either the HostCall to run or the refusal text (invariants 1 and 2). Pure.
  /// Moves a raw body into the admitted call rather than copying it (it may be megabytes).
  std::variant<HostCall, std::string> admit(IncomingCall &call) const;

  /// Registered services' names in registration order. Immutable after construction.
  std::vector<std::string> service_names() const;

private:
  Service *find(std::string_view name) const noexcept;

  InvokeKey key_;                                  ///< immutable after construction
  std::vector<std::unique_ptr<Service>> services_; ///< registration order; main thread only
  GrantCheck grant_;                               ///< immutable after construction
  std::vector<std::string> page_origins_;          ///< immutable after construction
};

} // namespace quelvar::host
