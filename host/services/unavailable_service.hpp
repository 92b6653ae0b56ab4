#pragma once
// A granted service this platform does not offer (image, menu, tray, web view, window):
// every operation answers "<Service>.<operation> is not available on this platform".

#include <string>

#include "host/services/service.hpp"

namespace quelvar::host {

class UnavailableService final : public Service {
public:
  explicit UnavailableService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const noexcept override { return name_; }
  void call(HostCall call, Responder respond) override;

private:
  const std::string name_; ///< immutable
};

} // namespace quelvar::host
