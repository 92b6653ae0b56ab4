/*
 * Builds the full set of services with make_services on a temporary folder and a TestUi, then
 * calls them by name as a page would. call() finds the service, sends the request and pumps the
 * main context until the reply arrives. Effects outside the reply are read from shared state:
 * dialog requests and page callbacks from ui, relaunches from a counter. Because the services come
 * from one make_services call, a test can also check that one service's action changes another's
 * answer, as when a saved path becomes writable.
 */
#include "host/services/service_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host/config/grants.hpp"
#include "service_test_support.hpp"

namespace quelvar::host {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

class RegistryTest : public ::testing::Test {
protected:
  TempDir dir;
  testing::TestUi ui;
  // Raised by the callback handed to the services; it and ui are declared before services, so they
  // outlive them.
  int relaunches = 0;
  std::vector<std::unique_ptr<Service>> services = make_services(
      ServiceDeps{ui, AppDirs{dir.path / "data", dir.path / "local", dir.path / "Downloads"},
                  [this] { ++relaunches; }});

  // Searches by the name each service reports; an unknown name throws, which fails the test. The
  // reference stays valid as long as services is left unchanged.
  Service &service(std::string_view name) {
    for (auto &s : services) {
      if (s->name() == name)
        return *s;
    }
    throw std::runtime_error("no service " + std::string(name));
  }
  HostReply call(const std::string &svc, const std::string &op, json args = json::object()) {
    return testing::call_and_wait(service(svc), testing::make_call(svc, op, std::move(args)));
  }
};

TEST_F(RegistryTest, ServicesComeInRegistrationOrder) {
  std::vector<std::string> names;
  for (const auto &s : services)
    names.emplace_back(s->name());
  EXPECT_EQ(names, (std::vector<std::string>{"HostShell", "HostUpdater", "HostDialog",
                                             "HostProcess", "HostDatabase", "HostFiles",
                                             "HostOpener", "HostNotifications", "HostPaths",
                                             "HostEvents", "HostResources", "HostApp", "HostImage",
                                             "HostMenu", "HostTray", "HostWebview", "HostWindow"}));
  // Every service answers an operation it does not know with an error naming it, and a
  // granted one it cannot offer says so; nothing throws.
  for (const auto &s : services) {
    const std::string name(s->name());
    EXPECT_FALSE(call(name, "no_such_operation").ok) << name;
    EXPECT_NE(call(name, "no_such_operation").text.find(name + ".no_such_operation"),
              std::string::npos);
  }
  EXPECT_EQ(call("HostWindow", "set_title", {{"title", "x"}}).text,
            "HostWindow.set_title is not available on this platform");
  // The grant is in place, so the answer above comes from the service's lack of support and not
  // from a missing permission.
  EXPECT_TRUE(is_granted(kMainWindow, kAppOrigin, "HostWindow", "set_title"));
}

TEST_F(RegistryTest, SmallServicesAnswerAsThePageExpects) {
  struct Case {
    const char *service;
    const char *op;
    json args;
    bool ok;
    json result; // or the error text
  };
  const std::string local = (dir.path / "local").string();
  // A row's {} makes args a null json, not an empty object, so those operations must accept null.
  // join glues parts even when a later one starts with a slash, then normalises: a/, /b, ../c and
  // ./d give a/b/../c/d, which is a/c/d. No parts give a dot. extname takes just the last suffix,
  // .gz of report.tar.gz. Closing rid 7 fails because no such resource exists, while -1 fails on
  // its range.
  const Case cases[] = {
      {"HostApp", "name", {}, true, "Quelvar Suite"},
      {"HostApp", "version", {}, true, "1.2.0"},
      {"HostApp", "identifier", {}, true, "com.quelvarsuite.desktop"},
      {"HostUpdater", "check", {}, false, "updater is not configured"},
      {"HostUpdater", "download_and_install", {}, false, "updater is not configured"},
      {"HostPaths",
       "resolve_directory",
       {{"directory", "Download"}},
       true,
       (dir.path / "Downloads").string()},
      {"HostPaths", "resolve_directory", {{"directory", "AppLocalData"}}, true, local},
      {"HostPaths",
       "resolve_directory",
       {{"directory", "AppData"}},
       true,
       (dir.path / "data").string()},
      {"HostPaths",
       "resolve_directory",
       {{"directory", "Home"}},
       false,
       "HostPaths.resolve_directory: unknown directory Home"},
      {"HostPaths",
       "join",
       {{"paths", {local, "attachments", "a.pdf"}}},
       true,
       local + "/attachments/a.pdf"},
      {"HostPaths", "join", {{"paths", {"a/", "/b", "../c", "./d"}}}, true, "a/c/d"},
      {"HostPaths", "join", {{"paths", json::array()}}, true, "."},
      {"HostPaths",
       "join",
       {{"paths", {"a", 1}}},
       false,
       "HostPaths.join: every path must be a string"},
      {"HostPaths", "resolve", {{"paths", {"/x/y", "../z"}}}, true, "/x/z"},
      {"HostPaths", "basename", {{"path", "/x/report.pdf"}, {"ext", ".pdf"}}, true, "report"},
      {"HostPaths", "dirname", {{"path", "/x/report.pdf"}}, true, "/x"},
      {"HostPaths", "dirname", {{"path", "report.pdf"}}, true, "."},
      {"HostPaths", "extname", {{"path", "/x/report.tar.gz"}}, true, ".gz"},
      {"HostPaths", "is_absolute", {{"path", "x/y"}}, true, false},
      {"HostPaths", "normalize", {{"path", "/a//b/./c/.."}}, true, "/a/b"},
      {"HostResources", "close", {{"rid", 7}}, false, "HostResources.close: no resource with id 7"},
      {"HostResources",
       "close",
       {{"rid", -1}},
       false,
       "HostResources.close: argument rid must be an unsigned 32-bit number"},
      {"HostDialog",
       "ask",
       {{"message", "?"}},
       false,
       "HostDialog.ask is not available on this platform"},
  };
  for (const auto &c : cases) {
    const auto r = call(c.service, c.op, c.args);
    EXPECT_EQ(r.ok, c.ok) << c.service << "." << c.op << " " << c.args.dump() << ": " << r.text;
    // A failure's text is wrapped as json so that both outcomes compare with the same result
    // field.
    EXPECT_EQ(c.ok ? r.json : json(r.text), c.result) << c.service << "." << c.op;
  }
}

TEST_F(RegistryTest, SavedPathBecomesWritableThroughTheSharedRegistry) {
  const fs::path chosen = dir.path / "Downloads" / "budget.pdf";
  // The folder must exist, so that permission is the one thing that decides whether the write
  // works.
  fs::create_directories(chosen.parent_path());
  // write_file takes its path from a header and its content from raw bytes, so args stay empty.
  auto write = [&](const fs::path &p) {
    auto c = testing::make_call("HostFiles", "write_file");
    c.headers["path"] = p.string();
    c.raw = {'%', 'P', 'D', 'F'};
    return testing::call_and_wait(service("HostFiles"), std::move(c));
  };
  EXPECT_EQ(write(chosen).text, "HostFiles.write_file: path not allowed: " + chosen.string());

  ui.save_answer = std::nullopt; // the user cancels
  EXPECT_EQ(call("HostDialog", "save", {{"defaultPath", chosen.string()}}).json, nullptr);
  // The cancelled call named the same default path, so a suggestion alone grants nothing; it takes
  // the user's pick.
  EXPECT_FALSE(write(chosen).ok);

  ui.save_answer = chosen.string();
  const auto picked = call("HostDialog", "save",
                           {{"defaultPath", chosen.string()},
                            {"filters", {{{"name", "PDF"}, {"extensions", {"pdf"}}}}}});
  EXPECT_EQ(picked.json, chosen.string());
  // TestUi writes a filter as its name, a colon and the extensions, each followed by a comma.
  EXPECT_EQ(ui.log.back(), "save|" + chosen.string() + "|PDF:pdf,");
  EXPECT_TRUE(write(chosen).ok);
  EXPECT_TRUE(fs::exists(chosen));
}

TEST_F(RegistryTest, DialogsGoThroughTheDesktopUi) {
  ui.confirm_answer = true;
  EXPECT_EQ(call("HostDialog", "confirm",
                 {{"message", "Delete tour?"},
                  {"title", "Confirm"},
                  {"okLabel", "Delete"},
                  {"cancelLabel", "Keep"},
                  {"kind", "warning"}})
                .json,
            true);
  ui.confirm_answer = false;
  EXPECT_EQ(call("HostDialog", "confirm", {{"message", "Sure?"}}).json, false);
  EXPECT_EQ(call("HostDialog", "message", {{"message", "Saved"}}).json, nullptr);
  // Missing title and labels reach the ui as empty strings, and a missing kind as info.
  EXPECT_EQ(ui.log, (std::vector<std::string>{"confirm|Confirm|Delete tour?|Delete|Keep|warning",
                                              "confirm||Sure?|||info", "message||Saved|info"}));
  EXPECT_EQ(call("HostDialog", "message", json::object()).text,
            "HostDialog.message: argument message must be a string");
}

TEST_F(RegistryTest, EventsReachTheirListenersUntilUnlistened) {
  // handler is the callback id run in the page; the reply is a separate event id, which unlisten
  // needs.
  const auto drop = call("HostEvents", "listen", {{"event", "host:drag-drop"}, {"handler", 11}});
  const auto other = call("HostEvents", "listen", {{"event", "themeChange"}, {"handler", 12}});
  ASSERT_TRUE(drop.ok && other.ok);
  EXPECT_NE(drop.json, other.json);
  ASSERT_TRUE(
      call("HostEvents", "emit", {{"event", "host:drag-drop"}, {"payload", {{"paths", {"/a"}}}}})
          .ok);
  ASSERT_TRUE(
      call("HostEvents", "unlisten", {{"event", "host:drag-drop"}, {"eventId", drop.json}}).ok);
  // With its listener gone, this emit still succeeds but must add no callback, which leaves two in
  // all: one for 11, one for 12.
  ASSERT_TRUE(call("HostEvents", "emit_to", {{"target", "main"}, {"event", "host:drag-drop"}}).ok);
  ASSERT_TRUE(call("HostEvents", "emit", {{"event", "themeChange"}, {"payload", "dark"}}).ok);
  std::lock_guard lock(ui.callbacks_mutex);
  ASSERT_EQ(ui.callbacks.size(), 2u);
  EXPECT_EQ(ui.callbacks[0].first, 11u);
  // The page receives one object with the event name, the payload and the listener's own id.
  EXPECT_EQ(
      ui.callbacks[0].second,
      json({{"event", "host:drag-drop"}, {"payload", {{"paths", {"/a"}}}}, {"id", drop.json}}));
  EXPECT_EQ(ui.callbacks[1].first, 12u);
  EXPECT_EQ(ui.callbacks[1].second["payload"], "dark");
}

TEST_F(RegistryTest, RestartRepliesFirstThenRelaunches) {
  const auto r = call("HostProcess", "restart");
  EXPECT_TRUE(r.ok);
  // call returns as soon as it sees the stored reply, so a relaunch already counted here would
  // have run ahead of it.
  EXPECT_EQ(relaunches, 0); // not before the reply has gone out
  // Monotonic time is in microseconds, so this allows five seconds.
  const auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (relaunches == 0 && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(call("HostProcess", "exit").text, "unknown operation HostProcess.exit");
}

} // namespace
} // namespace quelvar::host
