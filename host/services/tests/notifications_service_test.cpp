/*
 * Checks the notification service against a session bus that can't be reached and against a real
 * notification server. The bus is chosen through the `DBUS_SESSION_BUS_ADDRESS` variable of the
 * test process, which each test sets before it builds the service. For the real case, `Child`
 * keeps the display, bus and server processes running for the length of the test and reads the
 * addresses they print, while `run` executes short helper commands to completion. Requests go
 * through `call`, which waits for the reply.
 */
#include "host/services/notifications_service.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "service_test_support.hpp"

namespace quelvar::host {
namespace {
using nlohmann::json;
using testing::TempDir;

/// A child process started for the test and ended with it.
class Child {
public:
  // Both lists are null-terminated pointer arrays into the parameters' own strings, which live
  // until the constructor returns. An empty `env` gives the child an empty environment, not the
  // one of the test process; the program is still found, as the search uses the parent's PATH.
  Child(std::vector<std::string> argv, std::vector<std::string> env) {
    std::vector<char *> a;
    for (auto &s : argv)
      a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<char *> e;
    for (auto &s : env)
      e.push_back(s.data());
    e.push_back(nullptr);
    GError *error = nullptr;
    // The do-not-reap flag keeps the process a direct child, which the `waitpid` in the destructor
    // relies on. Only standard output is piped back.
    ok_ = g_spawn_async_with_pipes(
        nullptr, a.data(), e.data(),
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &pid_, nullptr, &out_, nullptr, &error);
    if (error != nullptr)
      g_error_free(error);
  }
  ~Child() {
    // The guard matters: after a failed start `pid_` is still 0, and `kill(0, ...)` would signal
    // the test's own process group. Waiting after the signal collects the child, so no zombie
    // stays behind.
    if (ok_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      close(out_);
    }
  }
  // A copy would signal the same process and close the same descriptor a second time.
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  /// The first line the child writes to its standard output.
  std::string first_line() {
    // Blocks until the child prints a line or closes its output, so it also serves to wait for
    // startup. Reading single bytes leaves anything after the newline in the pipe. A failed start
    // gives an empty string.
    std::string line;
    char c = 0;
    while (ok_ && read(out_, &c, 1) == 1 && c != '\n')
      line.push_back(c);
    return line;
  }

private:
  bool ok_ = false;
  GPid pid_ = 0;
  int out_ = -1;
};

// Waits for the command to end and returns its standard output, trailing newline included. The
// exit status is not looked at, and a command that can't start gives an empty string.
std::string run(std::vector<std::string> argv, const std::vector<std::string> &env) {
  std::vector<char *> a;
  for (auto &s : argv)
    a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  std::vector<char *> e;
  for (auto &s : env_copy)
    e.push_back(s.data());
  e.push_back(nullptr);
  gchar *out = nullptr;
  g_spawn_sync(nullptr, a.data(), e.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
               nullptr, nullptr);
  std::string s = out != nullptr ? out : "";
  g_free(out);
  return s;
}

HostReply call(Service &s, const std::string &op, json args = json::object()) {
  return testing::call_and_wait(s, testing::make_call("HostNotifications", op, std::move(args)));
}

TEST(NotificationsService, WithoutANotificationServerNothingPretendsToSucceed) {
  TempDir dir;
  // Points at a socket in a fresh folder where nothing listens, so connecting fails whatever
  // desktop session the tests run in.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path / "no-bus").string()).c_str(), 1);
  NotificationsService service;
  EXPECT_EQ(call(service, "is_permission_granted").json, false);
  EXPECT_EQ(call(service, "request_permission").json, "default");
  const auto r =
      call(service, "notify", {{"options", {{"title", "Soundcheck"}, {"body", "16:00"}}}});
  EXPECT_FALSE(r.ok);
  // `rfind` with position 0 is a starts-with test; the detail after the colon is left open.
  EXPECT_EQ(r.text.rfind("HostNotifications.notify: no notification server: ", 0), 0u) << r.text;
  // With no server around, the complaint is still about the title, so the arguments are checked
  // before the server is.
  EXPECT_EQ(call(service, "notify", {{"options", {{"body", "no title"}}}}).text,
            "HostNotifications.notify: a title is required");
  EXPECT_EQ(call(service, "get_pending").text,
            "HostNotifications.get_pending is not available on this platform");
}

// Runs a real notification server (dunst on a private X display and session bus).
TEST(NotificationsService, ShowsANotificationThroughARealServer) {
  for (const char *program : {"dunst", "Xvfb", "dbus-daemon", "dunstctl", "gdbus"}) {
    gchar *found = g_find_program_in_path(program);
    const bool present = found != nullptr;
    g_free(found);
    if (!present) {
      // The skip returns from the test body, so no process has been started when a program is
      // missing.
      GTEST_SKIP() << "needs " << program << " (Debian packages dunst, xvfb, dbus)";
    }
  }
  TempDir dir;
  // `-displayfd 1` makes the X server pick a free display and print its number once it is ready: a
  // line `99` becomes `:99`. This avoids clashes with displays already in use.
  Child xvfb({"Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, {});
  const std::string display = ":" + xvfb.first_line();
  // Without `--nofork` the daemon could detach, and `Child` would then end the wrong process.
  Child bus({"dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + (dir.path / "bus").string()},
            {});
  const std::string address = bus.first_line();
  ASSERT_FALSE(address.empty());
  // Passed to the children only. HOME is the temporary folder, so personal settings there don't
  // affect the server.
  const std::vector<std::string> env = {"DISPLAY=" + display, "DBUS_SESSION_BUS_ADDRESS=" + address,
                                        "HOME=" + dir.path.string(), "PATH=/usr/bin:/bin"};
  // Declared last of the three so that it is ended first, before the bus and the display it is
  // connected to.
  Child dunst({"dunst"}, env);
  // Starting the process doesn't mean it owns its bus name yet. This waits up to 10 seconds for
  // that; a timeout shows up in the permission check below.
  run({"gdbus", "wait", "--session", "--timeout", "10", "org.freedesktop.Notifications"}, env);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  NotificationsService service;
  EXPECT_EQ(call(service, "is_permission_granted").json, true);
  EXPECT_EQ(call(service, "request_permission").json, "granted");
  const auto r =
      call(service, "notify", {{"options", {{"title", "Soundcheck"}, {"body", "16:00"}}}});
  EXPECT_TRUE(r.ok) << r.text;
  // Asks the server itself, so a success reply without a displayed notification would fail here.
  EXPECT_EQ(run({"dunstctl", "count", "displayed"}, env), "1\n");
}

} // namespace
} // namespace quelvar::host
