/*
 * Tests the dispatcher from outside, by sending calls and looking at both the replies and what
 * reached the service. good_call makes a call that passes the checks, and the tests alter it to
 * reach one outcome. Fixture joins a dispatcher to a RecordingService whose log shows whether
 * anything ran. The service answers within the call, so replies can be read as soon as run
 * returns.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/bridge/host_dispatcher.hpp"

namespace quelvar::host {
namespace {

// 20 characters, the length of a generated key.
constexpr char kKey[] = "0123456789abcdefghij";

// Records every call that reached it; the operation name selects how it answers.
class RecordingService : public Service {
public:
  explicit RecordingService(std::vector<HostCall> &log) : log_(log) {}
  std::string_view name() const noexcept override { return "HostFiles"; }
  void call(HostCall call, Responder respond) override {
    // Logged before the operation is looked at, so a call that ends in an exception is recorded
    // too.
    log_.push_back(call);
    if (call.operation == "throws") {
      throw std::runtime_error("disk on fire");
    }
    if (call.operation == "twice") {
      respond(HostReply::value(1));
      respond(HostReply::value(2));
      return;
    }
    if (call.operation == "read_file") {
      respond(HostReply::binary({1, 2, 3}));
      return;
    }
    // Echoing the arguments makes visible in the reply what the dispatcher parsed.
    respond(HostReply::value(call.args));
  }

private:
  // Refers to Fixture::ran, so the log outlives the service and can be read after the call was
  // moved away.
  std::vector<HostCall> &log_;
};

// The service inside the dispatcher refers to ran, so a Fixture must stay where it was built. ran
// is declared first and so exists before make() uses it and until after the dispatcher is gone.
struct Fixture {
  std::vector<HostCall> ran;
  HostDispatcher dispatcher;

  explicit Fixture(std::vector<std::string> origins = {"app://localhost"})
      : dispatcher(make(std::move(origins))) {}

  HostDispatcher make(std::vector<std::string> origins) {
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<RecordingService>(ran));
    // HostDatabase.select is granted although no such service is registered, which lets a call
    // pass admission and then fail the lookup. HostProcess.exit is left out to serve as the call
    // without a grant.
    const std::set<std::string> granted = {"HostFiles.write_file", "HostFiles.read_file",
                                           "HostFiles.throws", "HostFiles.twice",
                                           "HostDatabase.select"};
    // The set is captured by copy because the check lives on in the dispatcher after make()
    // returns. It accepts only the app origin, so a call from the development server passes only
    // because the dispatcher asks with the app origin in its place.
    return HostDispatcher(
        InvokeKey::from_text(kKey), std::move(services),
        [granted](std::string_view window, std::string_view origin, std::string_view service,
                  std::string_view op) {
          return window == "main" && origin == "app://localhost" &&
                 granted.count(std::string(service) + "." + std::string(op));
        },
        std::move(origins));
  }

  std::vector<WireReply> run(IncomingCall call) {
    std::vector<WireReply> replies;
    // The callback refers to a local vector, which holds only because the answer comes before
    // dispatch returns. Collecting into a vector lets the tests notice a missing or a second
    // answer.
    dispatcher.dispatch(std::move(call), [&](WireReply r) { replies.push_back(std::move(r)); });
    return replies;
  }
};

IncomingCall good_call(std::string command = "HostFiles.write_file") {
  IncomingCall c;
  c.command = std::move(command);
  c.origin = "app://localhost";
  c.key = kKey;
  c.content_type = "application/json";
  const std::string body = R"({"path":"/tmp/x"})";
  c.body.assign(body.begin(), body.end());
  return c;
}

std::string text(const WireReply &r) { return r.body_text(); }

TEST(HostDispatcher, RefusesBeforeRunningAnything) {
  struct Case {
    const char *what;
    IncomingCall call;
    std::string expected;
  };
  // Gives each case its own copy of the good call with one change, so the expected refusal can be
  // traced to that change.
  auto with = [](auto change) {
    auto c = good_call();
    change(c);
    return c;
  };
  // The forged key has the right length and differs only in the case of its last letter, so it
  // gets past the length test to the content comparison. The case with both a wrong key and a
  // foreign origin expects the key's message, which pins the order of the checks.
  const std::vector<Case> cases = {
      {"forged key", with([](auto &c) { c.key = "0123456789abcdefghiJ"; }),
       "Refused HostFiles.write_file: invalid invoke key"},
      {"no key", with([](auto &c) { c.key.clear(); }),
       "Refused HostFiles.write_file: invalid invoke key"},
      {"key checked before origin", with([](auto &c) {
         c.key = "x";
         c.origin = "https://evil.example";
       }),
       "Refused HostFiles.write_file: invalid invoke key"},
      {"foreign origin", with([](auto &c) { c.origin = "https://evil.example"; }),
       "Refused HostFiles.write_file: origin https://evil.example has no host rights"},
      {"opaque origin", with([](auto &c) { c.origin = "null"; }),
       "Refused HostFiles.write_file: origin null has no host rights"},
      {"no origin", with([](auto &c) { c.origin.reset(); }),
       "Refused HostFiles.write_file: the caller's origin is unknown"},
      {"not granted", good_call("HostProcess.exit"),
       "Refused HostProcess.exit: not allowed on window main"},
      {"no operation", good_call("HostFiles"),
       "Refused HostFiles: not a command (expected <Service>.<operation>)"},
      {"path in command", good_call("HostFiles.write_file/../x"),
       "Refused HostFiles.write_file/../x: not a command (expected <Service>.<operation>)"},
      {"body not an object", with([](auto &c) {
         // Valid JSON, but an array, so it is refused for its type and not by the parser.
         c.body.assign({'[', '1', ']'});
       }),
       "Refused HostFiles.write_file: arguments are not a JSON object"},
      {"body not JSON", with([](auto &c) {
         c.body.assign({'{', 'x'});
       }),
       "Refused HostFiles.write_file: arguments are not a JSON object"},
      {"arguments nested 65 deep", with([](auto &c) {
         // The outer brace is level 1 and the 64 brackets follow it, which makes 65, one past the
         // bound.
         const std::string deep = "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}";
         c.body.assign(deep.begin(), deep.end());
       }),
       "Refused HostFiles.write_file: arguments nested deeper than 64 levels"},
      {"arguments nested 100,000 deep", with([](auto &c) {
         // The brackets are never closed, so a parser would reject this as malformed. Expecting
         // the depth message shows that the depth check comes first.
         const std::string deep = "{\"a\":" + std::string(100000, '[');
         c.body.assign(deep.begin(), deep.end());
       }),
       "Refused HostFiles.write_file: arguments nested deeper than 64 levels"},
  };
  for (const auto &c : cases) {
    // A new fixture for each case keeps the log empty at the start, so the last check speaks of
    // this call alone.
    Fixture f;
    const auto replies = f.run(c.call);
    ASSERT_EQ(replies.size(), 1u) << c.what;
    // Refusals carry status 403, unlike errors from an admitted call, which carry 200.
    EXPECT_EQ(replies[0].status, 403u) << c.what;
    EXPECT_EQ(replies[0].response, "error") << c.what;
    EXPECT_EQ(text(replies[0]), c.expected) << c.what;
    EXPECT_EQ(text(replies[0]).find(kKey), std::string::npos) << c.what;
    EXPECT_TRUE(f.ran.empty()) << c.what;
  }
}

TEST(HostDispatcher, TheDevelopmentServerHasHostRightsOnlyInADevelopmentRun) {
  auto from_dev = good_call();
  from_dev.origin = "http://localhost:5173";
  // Built with the default origin list, which holds only the app origin.
  Fixture release;
  auto refused = release.run(from_dev);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(text(refused[0]),
            "Refused HostFiles.write_file: origin http://localhost:5173 has no host rights");
  EXPECT_TRUE(release.ran.empty());

  Fixture development({"app://localhost", "http://localhost:5173"});
  auto admitted = development.run(from_dev);
  ASSERT_EQ(admitted.size(), 1u);
  EXPECT_EQ(admitted[0].response, "ok") << text(admitted[0]);
  // The grants stay those of the app page: nothing more is allowed from there.
  from_dev.command = "HostProcess.exit";
  // Refused by the grant and not by the origin, so the development origin did pass the earlier
  // check.
  EXPECT_EQ(text(development.run(from_dev)[0]),
            "Refused HostProcess.exit: not allowed on window main");
  // Only the port differs from the listed origin, which is enough to be refused.
  auto other = good_call();
  other.origin = "http://localhost:5174";
  EXPECT_EQ(text(development.run(other)[0]),
            "Refused HostFiles.write_file: origin http://localhost:5174 has no host rights");
}

TEST(HostDispatcher, AcceptsArgumentsNestedToTheBound) {
  // 64 levels pass; brackets inside strings and escaped quotes do not count as nesting.
  Fixture f;
  auto c = good_call();
  // The outer brace and 63 brackets make exactly 64 levels. The string value holds an escaped
  // quote and four open brackets; counting those as nesting would give 68 and a refusal.
  const std::string body = "{\"s\":\"\\\"[[[[\"," + std::string("\"a\":") + std::string(63, '[') +
                           std::string(63, ']') + "}";
  c.body.assign(body.begin(), body.end());
  const auto replies = f.run(c);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].response, "ok") << text(replies[0]);
  ASSERT_EQ(f.ran.size(), 1u);
  // The string arrives unescaped, with one quote and its four brackets intact.
  EXPECT_EQ(f.ran[0].args["s"], "\"[[[[");
}

TEST(HostDispatcher, RunsAdmittedCallsAndEncodesEachReplyKind) {
  struct Case {
    const char *what;
    IncomingCall call;
    std::string response;
    std::string content_type;
    std::string body;
  };
  auto raw = good_call();
  raw.content_type = "application/octet-stream";
  // These bytes are not JSON, so the call can only succeed if the body is never parsed.
  raw.body = {0, 255, 10};
  raw.headers = {{"path", "%2Ftmp%2Fa"}, {"options", "{}"}};
  auto empty = good_call();
  empty.body.clear();
  // The raw call expects "{}" because the service echoes its arguments, which stay empty when the
  // body is raw. In the "twice" case the reply must be 1, the first value given. The HostDatabase
  // case gets as far as the service lookup and fails there.
  const std::vector<Case> cases = {
      {"json args echoed", good_call(), "ok", "application/json", R"({"path":"/tmp/x"})"},
      {"empty body is {}", empty, "ok", "application/json", "{}"},
      {"raw body kept raw", raw, "ok", "application/json", "{}"},
      {"bytes reply", good_call("HostFiles.read_file"), "ok", "application/octet-stream",
       std::string("\x01\x02\x03")},
      {"service throws", good_call("HostFiles.throws"), "error", "text/plain; charset=utf-8",
       "HostFiles.throws: disk on fire"},
      {"first answer wins", good_call("HostFiles.twice"), "ok", "application/json", "1"},
      {"granted but not registered", good_call("HostDatabase.select"), "error",
       "text/plain; charset=utf-8", "HostDatabase.select: service HostDatabase is not available"},
  };
  for (const auto &c : cases) {
    Fixture f;
    const auto replies = f.run(c.call);
    ASSERT_EQ(replies.size(), 1u) << c.what;
    // An admitted call gets 200 even when the service throws or is not registered; the response
    // field tells success from error.
    EXPECT_EQ(replies[0].status, 200u) << c.what;
    EXPECT_EQ(replies[0].response, c.response) << c.what;
    EXPECT_EQ(replies[0].content_type, c.content_type) << c.what;
    EXPECT_EQ(text(replies[0]), c.body) << c.what;
  }
  Fixture f;
  // Run again on a fixture that is still in scope, because the echoed reply does not show the raw
  // bytes and the loop's logs are gone.
  f.run(raw);
  ASSERT_EQ(f.ran.size(), 1u);
  EXPECT_EQ(f.ran[0].raw, (std::vector<std::uint8_t>{0, 255, 10}));
  // Still percent-encoded: the dispatcher hands header values on as they came and leaves decoding
  // to the service.
  EXPECT_EQ(f.ran[0].headers.at("path"), "%2Ftmp%2Fa");
  EXPECT_EQ(f.ran[0].operation, "write_file");
}

} // namespace
} // namespace quelvar::host
