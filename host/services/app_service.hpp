#pragma once
// HostApp: the program's identity — name, version, identifier. The other granted
// operations (bundle type, listeners, web-view platform version) are not offered here.

#include "host/services/service.hpp"

namespace quelvar::host {

class AppService final : public Service {
public:
  std::string_view name() const noexcept override { return "HostApp"; }
  void call(HostCall call, Responder respond) override;

  static constexpr const char *kName = "Quelvar Suite";
};

} // namespace quelvar::host
