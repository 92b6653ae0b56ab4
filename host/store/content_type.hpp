#pragma once
// Content types of served files, by extension.

#include <string_view>

namespace quelvar::store {

/// Standard content type for `path`'s extension (case-insensitive), e.g. "text/html" for
/// ".html", "text/javascript" for ".js" and ".mjs" (module scripts are refused without a
/// script type); "application/octet-stream" for unknown or missing extensions.
std::string_view content_type_for(std::string_view path) noexcept;

} // namespace quelvar::store
