#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bridge/bridge_scripts.hpp"

namespace quelvar::host {
namespace {

TEST(BridgeScripts, FillsPlatformAndKeyAndLeavesNoPlaceholder) {
  const auto key = InvokeKey::from_text("k3y/with\"quote\\and");
  const std::string script = bridge_script("linux", key);
  EXPECT_NE(script.find(R"(const PLATFORM = "linux";)"), std::string::npos);
  // The key is a JSON string literal: a quote inside cannot end it early.
  EXPECT_NE(script.find(R"(const INVOKE_KEY = "k3y/with\"quote\\and";)"), std::string::npos);
  EXPECT_EQ(script.find("@QUELVAR_"), std::string::npos);
}

TEST(BridgeScripts, StartScriptsFollowTheServicesRegistrationOrder) {
  const auto key = InvokeKey::from_text("01234567890123456789");
  struct Case {
    std::vector<std::string> services;
    std::vector<std::string> marker; // a text unique to each expected script, in order
  };
  const std::vector<Case> cases = {
      {{"HostShell", "HostUpdater", "HostDialog", "HostProcess", "HostDatabase", "HostFiles",
        "HostOpener", "HostNotifications", "HostPaths", "HostEvents", "HostResources"},
       {"HostShell.open", "HostDialog.confirm", "HostOpener.open_url", "HostNotifications.notify"}},
      {{"HostNotifications", "HostDialog"}, {"HostNotifications.notify", "HostDialog.confirm"}},
      {{"HostDatabase", "HostPaths"}, {}},
  };
  for (const auto &c : cases) {
    const auto scripts = bridge_scripts("linux", key, c.services);
    ASSERT_EQ(scripts.size(), c.marker.size() + 1);
    EXPECT_NE(scripts[0].find("__hostBridge"), std::string::npos);
    for (std::size_t i = 0; i < c.marker.size(); ++i) {
      EXPECT_NE(scripts[i + 1].find(c.marker[i]), std::string::npos) << c.marker[i];
      // Start scripts never carry the key; only the bridge's closure does.
      EXPECT_EQ(scripts[i + 1].find(key.text()), std::string::npos);
    }
  }
}

} // namespace
} // namespace quelvar::host
