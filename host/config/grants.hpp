#pragma once
// The permitted host operations: which operation of which service the page may call,
// from which window and origin.

#include <string_view>

namespace quelvar::host {

/// The one window's label and the only origin granted host rights.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kAppOrigin = "app://localhost";

/// True when `service.operation` is granted to `window` for pages of `origin`.
bool is_granted(std::string_view window, std::string_view origin, std::string_view service,
                std::string_view operation) noexcept;

/// Number of granted operations (the grant table's size), for tests and diagnostics.
std::size_t granted_operation_count() noexcept;

} // namespace quelvar::host
