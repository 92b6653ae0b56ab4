/*
 * Reduces a page address to its origin through GLib's URI parser, keeping an explicit port.
 */
#include "page_origin.hpp"

#include <glib.h>

#include "gobject_ptr.hpp"

namespace quelvar::shell {

std::optional<std::string> origin_of(const char *uri) {
  if (uri == nullptr) {
    return std::nullopt;
  }
  GError *raw = nullptr;
  GUri *parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &raw);
  GErrorPtr error(raw);
  if (parsed == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> origin;
  const char *host = g_uri_get_host(parsed);
  if (host != nullptr && *host != '\0') {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
    if (g_uri_get_port(parsed) > 0) {
      *origin += ":" + std::to_string(g_uri_get_port(parsed));
    }
  }
  g_uri_unref(parsed);
  return origin;
}

} // namespace quelvar::shell
