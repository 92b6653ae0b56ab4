#pragma once
// Command-line options of the program. Normal users pass none; the rest serve
// development and automated tests.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::app {

struct Options {
  /// Driven by WebDriver (WebKitWebDriver launches the program with this).
  bool automation = false;
  /// Root of every per-user folder (data, local data, web-view storage).
  std::optional<std::filesystem::path> data_dir;
  /// Development: load the page from the local development server instead of the embedded
  /// store, and give that origin (only in this mode) the app page's host rights.
  bool dev_server = false;
  /// The user's download folder.
  std::optional<std::filesystem::path> download_dir;
  // Test hooks, honoured only together with --automation:
  std::optional<std::filesystem::path> dialog_answers; ///< scripted dialog answers
  std::optional<std::filesystem::path> relaunch_log;   ///< record relaunches, don't spawn
  std::optional<std::filesystem::path> key_digest;     ///< SHA-256 of the invoke key
};

/// Parses argv; throws std::invalid_argument naming a bad option.
Options parse_options(const std::vector<std::string> &args);

/// Usage text for --help.
const char *usage() noexcept;

} // namespace quelvar::app
