/*
 * Creates every host service and wires together the ones that must cooperate. make_services first
 * builds the helpers, namely a thread pool, the picked paths, a launcher and a resource table,
 * then passes them as shared pointers to the services that use them. No service owns a helper
 * alone, so the services can be destroyed in any order. The order of the returned list is part of
 * the contract.
 */
#include "host/services/service_registry.hpp"

#include "host/services/app_service.hpp"
#include "host/services/database_service.hpp"
#include "host/services/dialog_service.hpp"
#include "host/services/events_service.hpp"
#include "host/services/files_service.hpp"
#include "host/services/notifications_service.hpp"
#include "host/services/opener_service.hpp"
#include "host/services/paths_service.hpp"
#include "host/services/picked_paths.hpp"
#include "host/services/process_service.hpp"
#include "host/services/resource_table.hpp"
#include "host/services/resources_service.hpp"
#include "host/services/shell_service.hpp"
#include "host/services/system_launcher.hpp"
#include "host/services/unavailable_service.hpp"
#include "host/services/updater_service.hpp"
#include "host/services/worker_pool.hpp"

namespace quelvar::host {

namespace {
// Blocking file and opening work; SQL and notifications have threads of their own.
constexpr std::size_t kPoolThreads = 4;

// Read before any update can replace the file, so the path names the installed program.
std::filesystem::path running_program() {
  std::error_code ec;
  // The error-code overload makes a failed read give an empty path instead of an exception that
  // would stop start-up. On Linux this link names the running file, and once that file has been
  // removed the target carries a " (deleted)" suffix, hence the early read.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}
} // namespace

std::vector<std::unique_ptr<Service>> make_services(ServiceDeps deps) {
  auto pool = std::make_shared<WorkerPool>(kPoolThreads);
  auto picked = std::make_shared<PickedPaths>();
  auto launcher = std::make_shared<SystemLauncher>();
  auto resources = std::make_shared<ResourceTable>();

  std::vector<std::unique_ptr<Service>> services;
  // The eight registered services, in their fixed order.
  services.push_back(std::make_unique<ShellService>(launcher, pool));
  // The settings are passed on as an unread future: they become ready only after the services are
  // built, so waiting for them here could hang start-up.
  services.push_back(std::make_unique<UpdaterService>(deps.updater_config, resources, pool, deps.ui,
                                                      running_program()));
  services.push_back(std::make_unique<DialogService>(deps.ui, picked));
  // An empty `relaunch` is accepted; restart then answers that relaunching is not available.
  services.push_back(std::make_unique<ProcessService>(deps.relaunch));
  services.push_back(std::make_unique<DatabaseService>(deps.dirs.data));
  // Must get the same `picked` object as the dialog service, or a file chosen in a save dialog
  // would be unknown here.
  services.push_back(std::make_unique<FilesService>(deps.dirs.local_data, picked, pool));
  services.push_back(std::make_unique<OpenerService>(deps.dirs.local_data, launcher, pool));
  services.push_back(std::make_unique<NotificationsService>());
  // The core services the page reaches, then the granted ones nobody calls.
  services.push_back(std::make_unique<PathsService>(deps.dirs));
  services.push_back(std::make_unique<EventsService>(deps.ui));
  // Must share the updater's table, since a handle means something only in the table that issued
  // it.
  services.push_back(std::make_unique<ResourcesService>(resources));
  services.push_back(std::make_unique<AppService>());
  // These names share one class, so each instance is told which name it has.
  for (const char *name : {"HostImage", "HostMenu", "HostTray", "HostWebview", "HostWindow"}) {
    services.push_back(std::make_unique<UnavailableService>(name));
  }
  return services;
}

} // namespace quelvar::host
