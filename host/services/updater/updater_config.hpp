#pragma once
// What the updater needs from the application context, which is built after the services
// are registered: the build's update settings and the running version.

#include <string>

#include "host/config/application_context.hpp"

namespace quelvar::host::updater {

struct UpdaterConfig {
  UpdaterSettings settings;    ///< endpoints and public key: settings of the build
  std::string current_version; ///< the running program's version, e.g. "1.2.0"
  /// Driven by automated tests: only then may the environment point the updater at a
  /// loopback test server (QUELVAR_TEST_UPDATE_ENDPOINT, _PUBKEY, _CA).
  bool automation = false;
};

} // namespace quelvar::host::updater
