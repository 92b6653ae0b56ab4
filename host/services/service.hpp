#pragma once
// A registered host service: a name and its operations. The start scripts that go with
// some services are page code and live with the bridge (host/bridge), keyed by name.

#include <string_view>

#include "host_call.hpp"

namespace quelvar::host {

class Service {
public:
  virtual ~Service() = default;
  /// Page-side name, e.g. "HostDatabase".
  virtual std::string_view name() const noexcept = 0;
  /// Runs one operation. Called on the main thread; the service moves blocking work
  /// off it (worker pool, its own connection thread) and answers through `respond`.
  /// An unknown operation answers an error naming it. Never throws.
  virtual void call(HostCall call, Responder respond) = 0;
};

} // namespace quelvar::host
