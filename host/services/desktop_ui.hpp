#pragma once
// What services need from the window system. Implemented in host/shell (GTK on Linux);
// every member is called on the main thread only and answers through its callback on
// the main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelvar::host {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class DesktopUi {
public:
  virtual ~DesktopUi() = default;
  /// Modal-less message box; returns at once.
  virtual void show_message(const std::string &title, const std::string &message,
                            const std::string &kind) = 0;
  /// OK/Cancel question; `done(true)` for OK.
  virtual void confirm(const std::string &title, const std::string &message,
                       const std::string &ok_label, const std::string &cancel_label,
                       const std::string &kind, std::function<void(bool)> done) = 0;
  /// Save-file chooser; `done(nullopt)` when cancelled.
  virtual void save_dialog(const std::string &default_path,
                           const std::vector<DialogFilter> &filters,
                           std::function<void(std::optional<std::string>)> done) = 0;
  /// Runs page callback `callback_id` with `data` (events and channels). Thread-safe.
  virtual void run_page_callback(std::uint32_t callback_id, const nlohmann::json &data) = 0;
};

} // namespace quelvar::host
