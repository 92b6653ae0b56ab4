/*
 * Decides whether a page may call a host operation, by looking it up in a table fixed at compile
 * time. A call is described by four texts: window, origin, service and operation. The first two
 * must equal the one permitted pair before the table is consulted at all, and the last two must
 * then match one line of it. Whatever finds no match is refused, so a new operation stays closed
 * to the page until it gets a line here. There is no mutable state, so the answer for the same
 * four texts does not change while the program runs.
 */
#include "host/config/grants.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quelvar::host {
namespace {

// One line of the grant table of window `main`. Every entry is granted to that window for
// pages of the app origin only. A scope entry widens where a service may reach (the file
// service's local data folder, itself and everything below it) and grants no operation;
// the table counts it as an entry all the same, which is why the table has 150 entries
// for 148 operations.
struct GrantEntry {
  // The views point at string literals, which live as long as the process, so the table owns no
  // text and can be constexpr.
  std::string_view service;
  std::string_view operation; ///< the command name; for a scope entry, its pattern
  // True keeps the line out of every permission answer: is_granted skips it even when both names
  // match.
  bool scope_only;
};

// Builds an ordinary line that can be called. Scope entries are spelled out as GrantEntry with
// true instead, which makes them stand out in the table. Both forms have the type GrantEntry, and
// std::array needs that to deduce its element type and length from the list.
constexpr GrantEntry op(std::string_view service, std::string_view operation) {
  return {service, operation, false};
}

// Invariant 1: nothing outside this table is ever granted; the host adds no commands.
constexpr std::array kGrantTable{
    // HostApp (7)
    op("HostApp", "bundle_type"),
    op("HostApp", "identifier"),
    op("HostApp", "name"),
    op("HostApp", "register_listener"),
    op("HostApp", "remove_listener"),
    op("HostApp", "version"),
    op("HostApp", "platform_version"),
    // HostDialog (5)
    op("HostDialog", "ask"),
    op("HostDialog", "confirm"),
    op("HostDialog", "message"),
    op("HostDialog", "open"),
    op("HostDialog", "save"),
    // HostEvents (4)
    op("HostEvents", "emit"),
    op("HostEvents", "emit_to"),
    op("HostEvents", "listen"),
    op("HostEvents", "unlisten"),
    // HostFiles (19 operations + 2 scope entries)
    op("HostFiles", "copy_file"),
    op("HostFiles", "create"),
    op("HostFiles", "exists"),
    op("HostFiles", "ftruncate"),
    op("HostFiles", "mkdir"),
    op("HostFiles", "open"),
    op("HostFiles", "read"),
    op("HostFiles", "read_dir"),
    op("HostFiles", "read_file"),
    op("HostFiles", "read_text_file"),
    op("HostFiles", "read_text_file_lines"),
    op("HostFiles", "read_text_file_lines_next"),
    op("HostFiles", "remove"),
    op("HostFiles", "rename"),
    op("HostFiles", "stat"),
    op("HostFiles", "truncate"),
    op("HostFiles", "write"),
    op("HostFiles", "write_file"),
    op("HostFiles", "write_text_file"),
    GrantEntry{"HostFiles", "$APPLOCALDATA", true},
    GrantEntry{"HostFiles", "$APPLOCALDATA/**", true},
    // HostImage (5)
    op("HostImage", "from_bytes"),
    op("HostImage", "from_path"),
    op("HostImage", "new"),
    op("HostImage", "rgba"),
    op("HostImage", "size"),
    // HostMenu (22)
    op("HostMenu", "append"),
    op("HostMenu", "create_default"),
    op("HostMenu", "get"),
    op("HostMenu", "insert"),
    op("HostMenu", "is_checked"),
    op("HostMenu", "is_enabled"),
    op("HostMenu", "items"),
    op("HostMenu", "new"),
    op("HostMenu", "popup"),
    op("HostMenu", "prepend"),
    op("HostMenu", "remove"),
    op("HostMenu", "remove_at"),
    op("HostMenu", "set_accelerator"),
    op("HostMenu", "set_as_app_menu"),
    op("HostMenu", "set_as_help_menu_for_nsapp"),
    op("HostMenu", "set_as_window_menu"),
    op("HostMenu", "set_as_windows_menu_for_nsapp"),
    op("HostMenu", "set_checked"),
    op("HostMenu", "set_enabled"),
    op("HostMenu", "set_icon"),
    op("HostMenu", "set_text"),
    op("HostMenu", "text"),
    // HostNotifications (16)
    op("HostNotifications", "batch"),
    op("HostNotifications", "cancel"),
    op("HostNotifications", "check_permissions"),
    op("HostNotifications", "create_channel"),
    op("HostNotifications", "delete_channel"),
    op("HostNotifications", "get_active"),
    op("HostNotifications", "get_pending"),
    op("HostNotifications", "is_permission_granted"),
    op("HostNotifications", "list_channels"),
    op("HostNotifications", "notify"),
    op("HostNotifications", "permission_state"),
    op("HostNotifications", "register_action_types"),
    op("HostNotifications", "register_listener"),
    op("HostNotifications", "remove_active"),
    op("HostNotifications", "request_permission"),
    op("HostNotifications", "show"),
    // HostOpener (3)
    op("HostOpener", "open_path"),
    op("HostOpener", "open_url"),
    op("HostOpener", "reveal_item_in_dir"),
    // HostPaths (8)
    op("HostPaths", "basename"),
    op("HostPaths", "dirname"),
    op("HostPaths", "extname"),
    op("HostPaths", "is_absolute"),
    op("HostPaths", "join"),
    op("HostPaths", "normalize"),
    op("HostPaths", "resolve"),
    op("HostPaths", "resolve_directory"),
    // HostProcess (1): restart only; exit is deliberately absent.
    op("HostProcess", "restart"),
    // HostResources (1)
    op("HostResources", "close"),
    // HostShell (1)
    op("HostShell", "open"),
    // HostDatabase (4)
    op("HostDatabase", "close"),
    op("HostDatabase", "execute"),
    op("HostDatabase", "load"),
    op("HostDatabase", "select"),
    // HostTray (11)
    op("HostTray", "get_by_id"),
    op("HostTray", "new"),
    op("HostTray", "remove_by_id"),
    op("HostTray", "set_icon"),
    op("HostTray", "set_icon_as_template"),
    op("HostTray", "set_menu"),
    op("HostTray", "set_show_menu_on_left_click"),
    op("HostTray", "set_temp_dir_path"),
    op("HostTray", "set_title"),
    op("HostTray", "set_tooltip"),
    op("HostTray", "set_visible"),
    // HostUpdater (4)
    op("HostUpdater", "check"),
    op("HostUpdater", "download"),
    op("HostUpdater", "download_and_install"),
    op("HostUpdater", "install"),
    // HostWebview (5)
    op("HostWebview", "clear_all_browsing_data"),
    op("HostWebview", "get_all_webviews"),
    op("HostWebview", "internal_toggle_devtools"),
    op("HostWebview", "webview_position"),
    op("HostWebview", "webview_size"),
    // HostWindow (32)
    op("HostWindow", "available_monitors"),
    op("HostWindow", "center"),
    op("HostWindow", "close"),
    op("HostWindow", "current_monitor"),
    op("HostWindow", "cursor_position"),
    op("HostWindow", "get_all_windows"),
    op("HostWindow", "inner_position"),
    op("HostWindow", "inner_size"),
    op("HostWindow", "internal_toggle_maximize"),
    op("HostWindow", "is_always_on_top"),
    op("HostWindow", "is_closable"),
    op("HostWindow", "is_decorated"),
    op("HostWindow", "is_enabled"),
    op("HostWindow", "is_focused"),
    op("HostWindow", "is_fullscreen"),
    op("HostWindow", "is_maximizable"),
    op("HostWindow", "is_maximized"),
    op("HostWindow", "is_minimizable"),
    op("HostWindow", "is_minimized"),
    op("HostWindow", "is_resizable"),
    op("HostWindow", "is_visible"),
    op("HostWindow", "maximize"),
    op("HostWindow", "minimize"),
    op("HostWindow", "monitor_from_point"),
    op("HostWindow", "outer_position"),
    op("HostWindow", "outer_size"),
    op("HostWindow", "primary_monitor"),
    op("HostWindow", "scale_factor"),
    op("HostWindow", "set_size"),
    op("HostWindow", "set_title"),
    op("HostWindow", "theme"),
    op("HostWindow", "title"),
};

// The array's length is deduced, so a line added or lost by accident would otherwise compile
// unnoticed. The sum is 148 operations plus 2 scope entries. A deliberate change to the table has
// to update this number and the one expected in grants_test.cpp.
static_assert(kGrantTable.size() == 150, "the grant table of window main has 150 entries");

} // namespace

// Compares whole texts, case included, with no trimming, wildcards or normalising, so the caller
// must pass the command name exactly as the table spells it: "write_file" is granted for
// HostFiles, "writeFile" is not. It allocates nothing and reads only constants. An empty service
// or operation matches no line and gives false.
bool is_granted(std::string_view window, std::string_view origin, std::string_view service,
                std::string_view operation) noexcept {
  if (window != kMainWindow || origin != kAppOrigin) {
    return false;
  }
  // Scans from the top and stops at the first match, so the grouping and order of the lines serve
  // the reader and do not affect the answer. A refused call walks the whole table, 150 short
  // comparisons.
  return std::any_of(kGrantTable.begin(), kGrantTable.end(), [&](const GrantEntry &e) {
    return !e.scope_only && e.service == service && e.operation == operation;
  });
}

std::size_t granted_operation_count() noexcept { return kGrantTable.size(); }

} // namespace quelvar::host
