#pragma once
// HostOpener: open_url {url}, open_path {path}, reveal_item_in_dir {path}.
//
// Invariants:
//  O1. open_url opens only addresses in the opener's scope (mailto:, tel:, http://,
//      https://), checked before anything is launched.
//  O2. open_path and reveal_item_in_dir reach only files strictly below the local data
//      folder, after normalisation (host/config/scopes.hpp).
//  O3. open_path never starts a program: executables and scripts are refused — files with
//      an execute bit, ELF binaries, files starting "#!", desktop entries, shell scripts and
//      the Windows executable types — because the default handler of such a file may run
//      it. Documents and images open.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/services/service.hpp"
#include "host/services/system_launcher.hpp"
#include "host/services/worker_pool.hpp"

namespace quelvar::host {

class OpenerService final : public Service {
public:
  OpenerService(std::filesystem::path local_data, std::shared_ptr<SystemLauncher> launcher,
                std::shared_ptr<WorkerPool> pool)
      : local_data_(std::move(local_data)), launcher_(std::move(launcher)), pool_(std::move(pool)) {
  }
  std::string_view name() const noexcept override { return "HostOpener"; }
  void call(HostCall call, Responder respond) override;

  /// O3: why `file` (normalised, existing) must not be opened, or nullopt when it may be.
  static std::optional<std::string> refusal_reason(const std::filesystem::path &file);

private:
  const std::filesystem::path local_data_;         ///< immutable
  const std::shared_ptr<SystemLauncher> launcher_; ///< thread-safe
  const std::shared_ptr<WorkerPool> pool_;         ///< runs checks and launches
};

} // namespace quelvar::host
