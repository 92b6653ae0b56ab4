#pragma once
// The origin of a page address, as the host's origin check compares it.

#include <optional>
#include <string>

namespace quelvar::shell {

/// "scheme://host[:port]" of `uri`; nullopt for no address, one that does not parse, or
/// one without a host (data:, about:, blob:), whose origin is opaque and never granted.
std::optional<std::string> origin_of(const char *uri);

} // namespace quelvar::shell
