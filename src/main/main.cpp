// The desktop host's entry: draws the invoke key, prepares the page's start scripts,
// registers the services, builds the application context on its own thread, then runs
// the window's event loop on this (the main) thread until the window closes.
//
// Fatal stages (each ends the process with one message on stderr; no window is shown
// before the third):
//   context thread refused    "unable to create thread with 8MiB stack: <OS error>", status 1
//   context build failed      one line naming it, status 101
//   application build or run  "error while running application: <text>", status 1

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "context_thread.hpp"
#include "host/bridge/bridge_scripts.hpp"
#include "host/bridge/host_dispatcher.hpp"
#include "host/bridge/invoke_key.hpp"
#include "host/config/grants.hpp"
#include "host/services/service_registry.hpp"
#include "host/shell/shell.hpp"
#include "host/store/embedded_store.hpp"
#include "options.hpp"
#include "relaunch.hpp"

namespace {

constexpr int kContextFailureStatus = 101;
constexpr const char *kPlatform = "linux";

[[noreturn]] void fatal(const std::string &message, int status = EXIT_FAILURE) {
  std::cerr << message << '\n';
  std::exit(status);
}

// Test hook: proves two starts drew different keys without revealing either.
void write_key_digest(const std::filesystem::path &file, const quelvar::host::InvokeKey &key) {
  const std::string &text = key.text();
  char *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(),
                                               static_cast<gssize>(text.size()));
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::ofstream(file) << "{\"sha256\":\"" << digest << "\",\"length\":" << text.size()
                      << ",\"z85\":" << (text.find_first_not_of(alphabet) == std::string::npos)
                      << "}\n";
  g_free(digest);
}

std::function<void()> make_relaunch(const quelvar::app::Options &options,
                                    std::vector<std::string> args, quelvar::shell::Shell &shell) {
  if (options.relaunch_log) {
    return [log = *options.relaunch_log] { std::ofstream(log, std::ios::app) << "relaunch\n"; };
  }
  return [args = std::move(args), &shell] {
    quelvar::app::spawn_self(args);
    shell.quit();
  };
}

} // namespace

int main(int argc, char **argv) {
  using namespace quelvar;
  const std::vector<std::string> args(argv, argv + argc);
  app::Options options;
  try {
    if (argc == 2 && args[1] == "--help") {
      std::cout << app::usage();
      return 0;
    }
    options = app::parse_options({args.begin() + 1, args.end()});
  } catch (const std::exception &e) {
    fatal(std::string("quelvarsuite: ") + e.what() + "\n" + app::usage(), 2);
  }

  // 1. The invoke key: in memory only, never logged.
  std::optional<host::InvokeKey> key;
  try {
    key = host::InvokeKey::generate();
  } catch (const std::exception &e) {
    fatal(std::string("error while running application: ") + e.what());
  }
  if (options.key_digest) {
    write_key_digest(*options.key_digest, *key);
  }

  // 2-3. The services, in their registration order, and the page's start scripts.
  const host::AppDirs dirs =
      shell::app_dirs(std::string(host::kAppIdentifier), options.data_dir, options.download_dir);
  std::promise<host::updater::UpdaterConfig> updater_config; // set once the context exists
  std::unique_ptr<shell::Shell> window_system;
  std::unique_ptr<host::HostDispatcher> dispatcher;
  std::vector<std::string> scripts;
  try {
    std::filesystem::create_directories(dirs.data);
    std::filesystem::create_directories(dirs.local_data);
    shell::ShellOptions shell_options;
    shell_options.web_data_dir = dirs.local_data / "webview";
    shell_options.web_cache_dir = dirs.local_data / "webview-cache";
    shell_options.automation = options.automation;
    shell_options.dialog_answers = options.dialog_answers;
    shell_options.channel_relay_script = host::relay_script(*key);
    std::vector<std::string> page_origins{std::string(host::kAppOrigin)};
    if (options.dev_server) {
      shell_options.page_url = std::string(host::kDevServerOrigin) + "/";
      shell_options.dev_origin = std::string(host::kDevServerOrigin);
      page_origins.emplace_back(host::kDevServerOrigin);
    }
    window_system = shell::make_shell(std::move(shell_options));
    auto services = host::make_services({window_system->ui(), dirs,
                                         make_relaunch(options, args, *window_system),
                                         updater_config.get_future().share()});
    dispatcher = std::make_unique<host::HostDispatcher>(*key, std::move(services),
                                                        &host::is_granted, page_origins);
    scripts = host::bridge_scripts(kPlatform, *key, dispatcher->service_names());
  } catch (const std::exception &e) {
    fatal(std::string("error while running application: ") + e.what());
  }

  // 4. The application context, on its own thread with an 8 MiB stack.
  const bool fail_context = options.automation && std::getenv("QUELVAR_TEST_CONTEXT_FAILURE");
  std::optional<host::ApplicationContext> context;
  try {
    context = app::build_context_on_thread(store::default_store(), fail_context);
  } catch (const app::ContextThreadError &e) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + e.what());
  } catch (const std::exception &e) {
    fatal(std::string("the generated application context failed during creation: ") + e.what(),
          kContextFailureStatus);
  }

  // The updater learns its settings now that the context exists (after the services).
  updater_config.set_value({context->updater, context->identity.version, options.automation});

  // 5-7. The window and its event loop, until the window closes.
  try {
    window_system->run(*context, scripts, *dispatcher);
  } catch (const std::exception &e) {
    fatal(std::string("error while running application: ") + e.what());
  }
  return 0;
}
