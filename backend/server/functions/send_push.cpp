// send-push {tour_id, title, body, data?, exclude_self?}: a push message to the registered
// devices of everyone who accepted a place on a tour; data.url, when given, is a route of the app.
// Only the tour's administrators may send (the database's own rule, private.can_manage_tour, asked
// under the caller's role); the sender is the token's user, never a field of the request. Every
// push is recorded in public.push_broadcasts. With a push relay configured (PUSH_PROVIDER_URL,
// PUSH_PROVIDER_KEY in backend.env) the device tokens are posted to it; without one nothing is
// delivered and the answer says so: {total: 0, note}.
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "tour_push.hpp"

#include "../core/http_client.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

constexpr std::size_t kMaxTitleChars = 200;
constexpr std::size_t kMaxBodyChars = 1000;
constexpr long kPushTimeoutSeconds = 20;
constexpr const char *kNoProviderNote =
    "Push delivery is not configured on this server; the broadcast was recorded but not sent.";

// The devices of the people a broadcast of the tour reaches (private.push_recipients: accepted
// memberships only), less the sender's when asked.
constexpr const char *kTourDevicesSql = R"sql(
  select d.token from public.device_push_tokens d
   where d.user_id in (select private.push_recipients($1))
     and ($2::text is null or d.user_id <> $2)
     and nullif(d.token, '') is not null)sql";

// A link a push message opens: a route of the app ("/<path>" or "#/<path>"), never an outside
// address or another scheme.
bool app_route(const std::string &url) {
  const std::string_view path = std::string_view(url).substr(url.starts_with("#/") ? 1 : 0);
  if (!path.starts_with('/') || path.starts_with("//"))
    return false;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || ch == '\\')
      return false;
  }
  return true;
}

std::string text_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

boost::asio::awaitable<FunctionReply> send_push(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string tour_id = text_field(call.body, "tour_id");
  std::string title = text_field(call.body, "title");
  std::string message = text_field(call.body, "body");
  if (tour_id.empty())
    co_return function_error(http::status::bad_request, "tour_id is required");
  if (title.size() > kMaxTitleChars || message.size() > kMaxBodyChars)
    co_return function_error(http::status::bad_request, "The message is too long");
  const nlohmann::json data = call.body.contains("data") && call.body["data"].is_object()
                                  ? call.body["data"]
                                  : nlohmann::json::object();
  if (const auto url = data.find("url"); url != data.end() && !url->is_null() &&
                                         !(url->is_string() && app_route(url->get<std::string>())))
    co_return function_error(http::status::bad_request, "data.url must be a route of the app");
  const bool exclude_self = !call.body.contains("exclude_self") ||
                            !call.body["exclude_self"].is_boolean() ||
                            call.body["exclude_self"].get<bool>();

  const bool allowed = co_await run_as(call.app.db, *call.claims, [&](RequestTransaction &tx) {
    const PgResult r = tx.exec("select private.can_manage_tour($1)", {tour_id});
    if (!r.ok())
      throw std::runtime_error("tour admin check failed: " + r.message());
    return r.rows() == 1 && r.value(0, 0) == "t";
  });
  if (!allowed)
    co_return function_error(http::status::forbidden, "Only tour admins can send a broadcast");

  const std::string sender = call.claims->sub;
  // Named, not a temporary: GCC 12 destroys temporaries of a co_await's full expression twice.
  const std::string excluded = exclude_self ? sender : std::string();
  const TourPush pushed =
      co_await push_to_tour(call.app, tour_id, sender, excluded, title, message, data);
  nlohmann::json reply{{"total", pushed.delivered}, {"devices", pushed.devices}};
  if (!pushed.note.empty())
    reply["note"] = pushed.note;
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

boost::asio::awaitable<TourPush> push_to_tour(AppContext &app, const std::string &tour_id,
                                              const std::string &sender_id,
                                              const std::string &exclude_user,
                                              const std::string &title, const std::string &message,
                                              const nlohmann::json &data) {
  const std::vector<std::string> tokens = co_await run_on(app.service, [&](PgConn &conn) {
    const PgResult r = conn.exec(
        kTourDevicesSql, {tour_id, exclude_user.empty() ? PgParam{} : PgParam{exclude_user}});
    if (!r.ok())
      throw std::runtime_error("device lookup failed: " + r.message());
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(r.value(i, 0));
    return out;
  });

  const Config &config = app.config;
  const std::string provider = config.get("PUSH_PROVIDER_URL");
  std::string note;
  std::size_t delivered = 0;
  if (tokens.empty()) {
    note = "No devices registered on this tour yet.";
  } else if (provider.empty()) {
    note = kNoProviderNote;
  } else {
    OutgoingRequest request;
    request.url = provider;
    request.headers = {"Content-Type: application/json",
                       "Authorization: Bearer " + config.get("PUSH_PROVIDER_KEY")};
    request.body = nlohmann::json{
        {"tokens", tokens},
        {"title", title},
        {"body", message},
        {"data", data}}.dump();
    request.timeout_seconds = kPushTimeoutSeconds;
    const OutgoingAnswer answer = co_await app.outside.run([&] { return send_request(request); });
    if (answer.success())
      delivered = tokens.size();
    else
      note = "Push delivery failed: " +
             (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure);
  }

  const std::string device_count = std::to_string(tokens.size());
  const std::string delivered_count = std::to_string(delivered);
  const std::string data_text = data.dump();
  co_await run_on(app.service, [&](PgConn &conn) {
    const PgResult r = conn.exec(
        "insert into public.push_broadcasts (tour_id, sender_id, created_by, title, body, data, "
        "device_count, delivered_count, note) values ($1, $2, $2, $3, $4, $5::jsonb, $6, $7, $8)",
        {tour_id, sender_id, title, message, data_text, device_count, delivered_count,
         note.empty() ? PgParam{} : PgParam{note}});
    if (!r.ok())
      throw std::runtime_error("push record failed: " + r.message());
    return 0;
  });
  co_return TourPush{tokens.size(), delivered, note};
}

void add_send_push(FunctionRegistry &registry) { registry.add("send-push", {&send_push, false}); }

} // namespace quelvar::gateway::functions
