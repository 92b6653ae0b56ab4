#pragma once
// The host's whole configuration, fixed when the program is built: identity, the one
// window, where the front end comes from, the updater's settings and the Windows-only
// resource data. No configuration file is read at run time.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::store {
class EmbeddedStore;
}

namespace quelvar::host {

/// Names the per-user folders, which must be found before the context exists.
inline constexpr std::string_view kAppIdentifier = "com.quelvarsuite.desktop";

struct AppIdentity {
  std::string product_name; ///< also the window title
  std::string version;      ///< the version the updater compares against
  /// Names the per-user folders; must never change between versions, or the local
  /// database and attachments would no longer be found.
  std::string identifier;
  std::string description;
  std::string package_name;
};

struct WindowSettings {
  std::string label;      ///< the grants name this label
  std::string start_page; ///< path in the embedded store, without the leading "/"
  std::string title;
  int width = 0; ///< logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool centered = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool focused = false;
  bool visible = false;
  bool decorated = false;
  bool shadow = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool transparent = false;
  /// Off: files dragged in from the system reach the page as HTML drag-and-drop events.
  bool native_file_drop = false;
  bool dev_tools = false;
  /// 32 x 32 RGBA pixels (4,096 bytes); absent until the icon set exists.
  std::optional<std::span<const std::uint8_t>> icon_rgba;
};

/// The local development server a development run loads the page from (`--dev-server`).
inline constexpr std::string_view kDevServerOrigin = "http://localhost:5173";

/// The store file holding the content-security policy of the front end's pages.
inline constexpr std::string_view kContentSecurityPolicyFile = "/content-security-policy.txt";

struct FrontEndSettings {
  /// Where development builds load the page from instead of the embedded store.
  std::string dev_server_url;
  /// The content-security policy served with every page file: the one the front end's build
  /// wrote into the store (`kContentSecurityPolicyFile`), else one that allows the page's own
  /// files only. Its inline scripts are allowed by the hashes in the policy itself, so the
  /// store's hash lists stay empty.
  std::string content_security_policy;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints; ///< update manifest addresses; empty: no updates
  std::string pubkey;                 ///< minisign public key of the packages; may be empty
};

/// Values only a Windows build uses; kept as data so that build has them.
struct WindowsResources {
  std::array<std::uint16_t, 4> file_version{};
  std::array<std::uint16_t, 4> product_version{};
  std::string product_name;
  std::string file_description;
  std::string company_name;
  std::string file_version_text;
  std::string product_version_text;
  std::vector<int> icon_sizes; ///< pixels, 32-bit colour each
  int common_controls_version = 0;
  std::vector<std::string> bundle_icons;
};

struct ApplicationContext {
  AppIdentity identity;
  WindowSettings window;
  FrontEndSettings front_end;
  UpdaterSettings updater;
  WindowsResources windows;
  /// The embedded front end; lives for the whole process.
  const store::EmbeddedStore *store = nullptr;
};

/// Builds the context around `store`. Fails only by running out of memory.
ApplicationContext buildApplicationContext(const store::EmbeddedStore &store);

} // namespace quelvar::host
