#pragma once
// HostShell: open {path} hands an address to the system, but only one that passes the
// shell's address rule (host/config/scopes.hpp, shell_address_allowed); any other is
// refused before anything is launched.

#include <memory>

#include "host/services/service.hpp"
#include "host/services/system_launcher.hpp"
#include "host/services/worker_pool.hpp"

namespace quelvar::host {

class ShellService final : public Service {
public:
  ShellService(std::shared_ptr<SystemLauncher> launcher, std::shared_ptr<WorkerPool> pool)
      : launcher_(std::move(launcher)), pool_(std::move(pool)) {}
  std::string_view name() const noexcept override { return "HostShell"; }
  void call(HostCall call, Responder respond) override;

private:
  const std::shared_ptr<SystemLauncher> launcher_; ///< thread-safe
  const std::shared_ptr<WorkerPool> pool_;         ///< runs the launch
};

} // namespace quelvar::host
