#pragma once
// HostDialog: native dialogs through DesktopUi (main thread).
//   save {defaultPath, filters:[{name, extensions}]} -> the chosen path or null; a chosen
//        path is recorded in PickedPaths so write_file may write it during this run.
//   confirm {message, title, okLabel, cancelLabel, kind} -> true for OK, false otherwise.
//   message {message, title?, kind?} -> null at once, without waiting for the box to close.
//   ask, open -> not available on this platform.

#include <memory>

#include "host/services/desktop_ui.hpp"
#include "host/services/picked_paths.hpp"
#include "host/services/service.hpp"

namespace quelvar::host {

class DialogService final : public Service {
public:
  DialogService(DesktopUi &ui, std::shared_ptr<PickedPaths> picked)
      : ui_(ui), picked_(std::move(picked)) {}
  std::string_view name() const noexcept override { return "HostDialog"; }
  /// Main thread only (DesktopUi's rule).
  void call(HostCall call, Responder respond) override;

private:
  DesktopUi &ui_;                             ///< main thread only
  const std::shared_ptr<PickedPaths> picked_; ///< thread-safe
};

} // namespace quelvar::host
