#pragma once
// A registered host service: a name, its operations and optionally one start script.

#include <optional>
#include <string>
#include <string_view>

#include "host_call.hpp"

namespace quelvar::host {

class Service {
 public:
  virtual ~Service() = default;
  /// Page-side name, e.g. "HostDatabase".
  virtual std::string_view name() const noexcept = 0;
  /// Script injected into every page before the page's own scripts, if any.
  virtual std::optional<std::string> start_script() const { return std::nullopt; }
  /// Runs one operation. Called on the main thread; the service moves blocking work
  /// off it (worker pool, its own connection thread) and answers through `respond`.
  /// An unknown operation answers an error naming it. Never throws.
  virtual void call(HostCall call, Responder respond) = 0;
};

}  // namespace quelvar::host
