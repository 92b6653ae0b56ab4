/*
 * Assembles the host's settings from literals, build definitions and the embedded store. Small
 * helpers fill one part each, and buildApplicationContext joins them. Only the content-security
 * policy depends on what the store holds: it is looked up, decoded and checked, and a built-in
 * policy takes its place when any of that fails. The context keeps a pointer to the store, so the
 * store must outlive it.
 */
#include "application_context.hpp"

#include <algorithm>

#include "host/store/decoder.hpp"
#include "host/store/embedded_store.hpp"

#ifndef QUELVAR_UPDATE_ENDPOINT
#define QUELVAR_UPDATE_ENDPOINT ""
#endif
#ifndef QUELVAR_UPDATE_PUBKEY
#define QUELVAR_UPDATE_PUBKEY ""
#endif

namespace quelvar::host {

// Generated at build time from the icon image (see extra.cmake).
extern const bool kHasWindowIcon;
extern const std::uint8_t kWindowIconRgba[4096];

namespace {

AppIdentity identity() {
  return {
      .product_name = "Quelvar Suite",
      .version = "1.2.0",
      .identifier = std::string(kAppIdentifier),
      .description = "Quelvar Suite - Tour Management",
      .package_name = "quelvarsuite",
  };
}

WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.start_page = "index.html";
  w.title = "Quelvar Suite";
  w.width = 1280;
  w.height = 900;
  w.min_width = 800;
  w.min_height = 600;
  w.centered = true;
  w.resizable = w.maximizable = w.minimizable = w.closable = true;
  w.focused = w.visible = w.decorated = w.shadow = true;
  w.fullscreen = w.maximized = w.always_on_top = w.transparent = false;
  w.native_file_drop = false;
  w.dev_tools = false;
  if (kHasWindowIcon) {
    // The span refers to the static array without copying it; sizeof gives 4096, which is 32 x 32
    // pixels of 4 bytes.
    w.icon_rgba = std::span<const std::uint8_t>(kWindowIconRgba, sizeof kWindowIconRgba);
  }
  return w;
}

UpdaterSettings updater() {
  UpdaterSettings u;
  // An empty endpoint is not added, because an empty list is how UpdaterSettings expresses that
  // there are no updates.
  if (std::string_view endpoint = QUELVAR_UPDATE_ENDPOINT; !endpoint.empty()) {
    u.endpoints.emplace_back(endpoint);
  }
  u.pubkey = QUELVAR_UPDATE_PUBKEY;
  return u;
}

WindowsResources windows_resources() {
  WindowsResources r;
  r.file_version = {1, 2, 0, 0};
  r.product_version = {1, 2, 0, 0};
  r.product_name = "Quelvar Suite";
  r.file_description = "Quelvar Suite";
  r.company_name = "quelvarsuite";
  r.file_version_text = "0.1.0";
  r.product_version_text = "0.1.0";
  r.icon_sizes = {16, 24, 32, 48, 64, 256};
  r.common_controls_version = 6;
  r.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  return r;
}

// What a page may load when the front end carries no policy: its own files only.
constexpr std::string_view kOwnFilesOnly =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'self'";
constexpr std::size_t kMaxPolicyBytes = 16 * 1024;

// The content-security policy the front end's build wrote beside its pages. One that cannot
// be read, or could not travel as a header value, gives way to the strictest useful one.
std::string content_security_policy(const store::EmbeddedStore &store) {
  const auto entry = store.find(kContentSecurityPolicyFile);
  // The size is tested before any decoding: 16,384 passes, 16,385 falls back.
  if (!entry || entry->size > kMaxPolicyBytes) {
    return std::string(kOwnFilesOnly);
  }
  std::string policy;
  store::Decoder decoder(*entry);
  const auto end = decoder.drain([&](std::span<const std::uint8_t> bytes) {
    policy.append(bytes.begin(), bytes.end());
    return true;
  });
  // A closing newline would fail the printable test below. Only newlines and spaces are trimmed,
  // so a policy ending in "\r\n" loses the "\n" and is then refused for its "\r".
  while (!policy.empty() && (policy.back() == '\n' || policy.back() == ' ')) {
    policy.pop_back();
  }
  // Bytes of non-ASCII characters fail whether char is signed or not: they compare either below '
  // ' or above '~'.
  const bool printable =
      std::all_of(policy.begin(), policy.end(), [](char c) { return c >= ' ' && c <= '~'; });
  // Emptiness needs its own test, since all_of is true for an empty range. After a failed decode
  // the part already gathered is dropped, not served.
  if (end.status != store::DecodeStatus::done || policy.empty() || !printable) {
    return std::string(kOwnFilesOnly);
  }
  return policy;
}

} // namespace

ApplicationContext buildApplicationContext(const store::EmbeddedStore &store) {
  ApplicationContext context;
  context.identity = identity();
  context.window = main_window();
  context.front_end.dev_server_url = std::string(kDevServerOrigin);
  context.front_end.content_security_policy = content_security_policy(store);
  context.updater = updater();
  context.windows = windows_resources();
  context.store = &store;
  return context;
}

} // namespace quelvar::host
