#pragma once
// HostProcess: restart answers the page, then starts the program anew through the
// relaunch function it was given. Exit is not offered (it is not granted either).

#include <functional>

#include "host/services/service.hpp"

namespace quelvar::host {

class ProcessService final : public Service {
public:
  explicit ProcessService(std::function<void()> relaunch) : relaunch_(std::move(relaunch)) {}
  std::string_view name() const noexcept override { return "HostProcess"; }
  /// Main thread only: the relaunch is scheduled on the default GLib main context.
  void call(HostCall call, Responder respond) override;

private:
  const std::function<void()> relaunch_; ///< called on the main thread
};

} // namespace quelvar::host
