#pragma once
// Builds the host's services in registration order. Implemented in host/services.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "desktop_ui.hpp"
#include "service.hpp"
#include "updater/updater_config.hpp"

namespace quelvar::host {

/// Folders the services work in. Immutable after start-up.
struct AppDirs {
  std::filesystem::path data;       ///< per-user data folder (databases live here)
  std::filesystem::path local_data; ///< per-user local data folder (attachments, caches)
  std::filesystem::path downloads;  ///< the user's download folder
};

struct ServiceDeps {
  DesktopUi &ui; ///< main thread only
  AppDirs dirs;
  /// Starts a new process of the program and ends this one (HostProcess.restart).
  std::function<void()> relaunch;
  /// The updater's settings, ready once the application context is built (after the
  /// services). Left empty, HostUpdater answers "updater is not configured".
  std::shared_future<updater::UpdaterConfig> updater_config = {};
};

/// The eight registered services first, in their fixed order (shell, updater, dialog,
/// process, SQL, file system, opener, notification), then the core services the page
/// also reaches (paths, events, resources) and the granted ones without a caller.
std::vector<std::unique_ptr<Service>> make_services(ServiceDeps deps);

} // namespace quelvar::host
