#pragma once
// The window system behind one small interface: window, web view, page serving, start
// scripts, message channel, event loop and dialogs. This header names no GTK or WebKit
// type, so another platform's shell is a new directory implementing it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/bridge/host_dispatcher.hpp"
#include "host/config/application_context.hpp"
#include "host/services/desktop_ui.hpp"
#include "host/services/service_registry.hpp"

namespace quelvar::shell {

struct ShellOptions {
  /// Web-view storage (localStorage, IndexedDB) and its cache; persistent.
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
  /// Driven by WebDriver: the view is created controlled by automation.
  bool automation = false;
  /// Load the page from this address instead of the embedded store (development).
  std::optional<std::string> page_url;
  /// Development: a further origin whose pages the view may show and that gets the bridge
  /// (the development server); none otherwise.
  std::optional<std::string> dev_origin;
  /// The relay to the host's message channel (host::relay_script), injected into the top
  /// frame of the program's pages in the bridge's own script world, where alone the
  /// channel's handler exists.
  std::string channel_relay_script;
  /// Scripted dialog answers (automation only); see DialogAnswers.
  std::optional<std::filesystem::path> dialog_answers;
};

class Shell {
public:
  virtual ~Shell() = default;
  /// What services use to reach the user; valid for the shell's lifetime.
  virtual host::DesktopUi &ui() noexcept = 0;
  /// Opens the window the context describes with `start_scripts` injected at document
  /// start, serves the page and host calls, and runs the event loop until the window
  /// closes. Main thread. Throws std::runtime_error when the window system cannot start.
  virtual void run(const host::ApplicationContext &context,
                   const std::vector<std::string> &start_scripts,
                   host::HostDispatcher &dispatcher) = 0;
  /// Ends the event loop (HostProcess.restart after the new process started). Any thread.
  virtual void quit() noexcept = 0;
};

/// The platform's shell. Touches no window-system state until `run`.
std::unique_ptr<Shell> make_shell(ShellOptions options);

/// The per-user folders: all under `root` when given (tests), otherwise under the
/// platform's data folder named by `identifier`. `downloads` overrides the user's
/// download folder.
host::AppDirs app_dirs(const std::string &identifier,
                       const std::optional<std::filesystem::path> &root,
                       const std::optional<std::filesystem::path> &downloads);

} // namespace quelvar::shell
