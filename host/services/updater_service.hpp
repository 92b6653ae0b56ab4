#pragma once
// HostUpdater: check, download_and_install, and the two halves download / install.
//
//   check {}                         -> PendingUpdate {rid, version, currentVersion, date,
//                                       body, rawJson, available} or null
//   download_and_install {rid, onEvent} -> null once the verified package is installed
//   download {rid, onEvent}          -> rid of the verified package, held in memory
//   install {rid}                    -> installs a package that download verified
//
// onEvent is a page channel ("__CHANNEL__:<id>") that receives, in order,
// {event:"Started", data:{contentLength}}, {event:"Progress", data:{chunkLength}} per
// chunk, {event:"Finished"}, then the end marker.
//
// Invariants:
//   U1 nothing is fetched unless the page asks, and only over HTTPS (HttpsFetcher);
//   U2 an offered version is an update only when strictly newer than the running one;
//   U3 only bytes whose signature verifies against the built-in key are installed, and
//      they are the very bytes that were verified (held in memory, ProgramInstaller I1).

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include "host/services/desktop_ui.hpp"
#include "host/services/resource_table.hpp"
#include "host/services/service.hpp"
#include "host/services/updater/updater_config.hpp"
#include "host/services/worker_pool.hpp"

namespace quelvar::host {

class UpdaterService final : public Service {
public:
  /// `config` becomes ready once the application context exists (an invalid future: no
  /// update settings). `program`: the installed program file that an update replaces.
  UpdaterService(std::shared_future<updater::UpdaterConfig> config,
                 std::shared_ptr<ResourceTable> resources, std::shared_ptr<WorkerPool> pool,
                 DesktopUi &ui, std::filesystem::path program);
  std::string_view name() const noexcept override { return "HostUpdater"; }
  /// Main thread; network, verification and installing run on the pool.
  void call(HostCall call, Responder respond) override;

private:
  void check(const Responder &respond);
  void download(const HostCall &call, bool install_after, const Responder &respond);
  void install(const HostCall &call, const Responder &respond);

  const std::shared_future<updater::UpdaterConfig> config_; ///< immutable once ready
  const std::shared_ptr<ResourceTable> resources_;          ///< pending updates and packages
  const std::shared_ptr<WorkerPool> pool_;                  ///< blocking work
  DesktopUi &ui_;                       ///< run_page_callback only (thread-safe)
  const std::filesystem::path program_; ///< immutable
};

} // namespace quelvar::host
