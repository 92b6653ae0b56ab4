/*
 * Checks the grant lookup from two sides. The first test holds window and origin at the permitted
 * pair and varies the operation; the second holds a granted operation and varies window or origin.
 * A failure therefore points at the table or at the check before it. The last test pins the
 * table's size, which catches added or lost lines that the sampled operations would miss.
 */
#include "host/config/grants.hpp"

#include <gtest/gtest.h>

namespace quelvar::host {
namespace {

TEST(Grants, TableGrantsExactlyItsOperationsToMainOnTheAppOrigin) {
  struct Case {
    const char *service;
    const char *operation;
    bool granted;
  };
  // A sample, with at least one granted line for each of the 17 services. The refused rows cover
  // an absent operation, an unknown service, empty names and wrong case.
  const Case cases[] = {
      {"HostDatabase", "load", true},
      {"HostDatabase", "execute", true},
      {"HostDatabase", "select", true},
      {"HostDatabase", "close", true},
      {"HostFiles", "write_file", true},
      {"HostFiles", "read_text_file_lines_next", true},
      {"HostFiles", "writeFile", false},        // page-side spelling is not a command name
      {"HostFiles", "$APPLOCALDATA/**", false}, // a scope entry grants nothing
      {"HostProcess", "restart", true},
      {"HostProcess", "exit", false},
      {"HostShell", "open", true},
      {"HostShell", "execute", false},
      {"HostOpener", "open_url", true},
      {"HostOpener", "open_path", true},
      {"HostOpener", "reveal_item_in_dir", true},
      {"HostNotifications", "notify", true},
      {"HostNotifications", "request_permission", true},
      {"HostUpdater", "download_and_install", true},
      {"HostPaths", "resolve_directory", true},
      {"HostEvents", "listen", true},
      {"HostResources", "close", true},
      {"HostDialog", "save", true},
      {"HostWindow", "set_title", true},
      {"HostWindow", "set_fullscreen", false},
      {"HostWebview", "internal_toggle_devtools", true},
      {"HostApp", "version", true},
      {"HostMenu", "set_as_windows_menu_for_nsapp", true},
      {"HostTray", "set_temp_dir_path", true},
      {"HostImage", "rgba", true},
      {"HostUnknown", "open", false},
      {"", "", false},
      {"hostdatabase", "load", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(is_granted(kMainWindow, kAppOrigin, c.service, c.operation), c.granted)
        << c.service << "." << c.operation;
  }
}

TEST(Grants, OtherWindowsAndOriginsGetNothing) {
  struct Case {
    const char *window;
    const char *origin;
  };
  // Each row spoils just one of the two values. HostDatabase.load is granted in the test above, so
  // a refusal here can only come from the window or the origin.
  const Case cases[] = {
      {"main", "https://evil.example"}, {"main", "app://localhost.evil"},
      {"main", "app://localhost/"},     {"main", ""},
      {"other", "app://localhost"},     {"", "app://localhost"},
      {"Main", "app://localhost"},      {"main", "http://localhost"},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(is_granted(c.window, c.origin, "HostDatabase", "load"))
        << c.window << " " << c.origin;
  }
}

// Has to change together with the static_assert in grants.cpp.
TEST(Grants, TableHas150Entries) { EXPECT_EQ(granted_operation_count(), 150u); }

} // namespace
} // namespace quelvar::host
