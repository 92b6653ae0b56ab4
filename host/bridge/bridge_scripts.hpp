#pragma once
// The scripts injected into every page before its own: the bridge itself, then the start
// scripts of the services that have one, in the services' registration order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke_key.hpp"

namespace quelvar::host {

/// The bridge script with the platform name and the invoke key filled in.
std::string bridge_script(std::string_view platform, const InvokeKey &key);

/// The message channel's relay, run in the bridge's own script world, with the invoke key
/// filled in (the key never passes through the page's world on that channel).
std::string relay_script(const InvokeKey &key);

/// The start script of `service` (page-side name), or nothing when it has none.
std::optional<std::string_view> start_script_for(std::string_view service) noexcept;

/// Bridge script first, then each listed service's start script in list order.
std::vector<std::string> bridge_scripts(std::string_view platform, const InvokeKey &key,
                                        const std::vector<std::string> &service_names);

} // namespace quelvar::host
