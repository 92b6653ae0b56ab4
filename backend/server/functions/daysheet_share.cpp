// share-daysheet-token {action: list | create | revoke, ...}: a tour administrator's read-only
// links to one or more dates' day sheets. daysheet-share {token, password}: what such a link
// shows, open to anonymous callers. The database decides who may manage links and what a link
// shows; this file hashes the token and password and opens links by their token.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"
#include "share_links.hpp"

#include "../storage/object_store.hpp"

namespace quelvar::gateway::functions {

namespace {

// The chosen dates as a PostgreSQL text array literal; each id is quoted and escaped.
std::string text_array(const nlohmann::json &ids) {
  std::string out = "{";
  for (const auto &id : ids) {
    if (!id.is_string())
      continue;
    if (out.size() > 1)
      out += ',';
    out += '"';
    for (const char ch : id.get<std::string>()) {
      if (ch == '"' || ch == '\\')
        out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

boost::asio::awaitable<FunctionReply> create_share(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tour_id");
  if (!tour_id || tour_id->empty())
    co_return function_error(http::status::bad_request, "tour_id is required");
  auto made = new_share_link(call.body);
  if (auto *refused = std::get_if<FunctionReply>(&made))
    co_return *refused;
  const NewShareLink &link = std::get<NewShareLink>(made);
  nlohmann::json days = nlohmann::json::array();
  if (const auto it = call.body.find("venue_ids"); it != call.body.end() && it->is_array())
    days = *it;
  nlohmann::json options = nlohmann::json::object();
  if (const auto it = call.body.find("share_options"); it != call.body.end() && it->is_object())
    options = *it;
  const std::string sql =
      "select to_jsonb(private.create_daysheet_share($1, $2::text[], $3::jsonb, $4, $5, "
      "$6::boolean, now() + $7::interval))";
  const std::vector<PgParam> params{*tour_id,           text_array(days),
                                    options.dump(),     link.token_hash,
                                    link.password_hash, std::string(link.locked ? "true" : "false"),
                                    link.interval};
  FunctionReply reply = co_await json_call_as_caller(call, sql, params);
  if (reply.status == http::status::ok)
    reply.body = {{"id", reply.body},
                  {"url", share_page_url(call.app, "/daysheet-share", link.token)}};
  co_return reply;
}

boost::asio::awaitable<FunctionReply> share_daysheet_token(FunctionCall &call) {
  if (!call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string action = body_text(call.body, "action").value_or("");
  if (action == "list") {
    const auto tour_id = body_text(call.body, "tour_id");
    if (!tour_id)
      co_return function_error(http::status::bad_request, "tour_id is required");
    const std::string sql = "select private.list_daysheet_shares($1, $2)";
    const std::vector<PgParam> params{*tour_id, body_text(call.body, "venue_id")};
    FunctionReply reply = co_await json_call_as_caller(call, sql, params);
    if (reply.status == http::status::ok)
      reply.body = {{"shares", reply.body}};
    co_return reply;
  }
  if (action == "create")
    co_return co_await create_share(call);
  if (action == "revoke") {
    const auto share_id = body_text(call.body, "share_id");
    if (!share_id)
      co_return function_error(http::status::bad_request, "share_id is required");
    const std::string sql = "select to_jsonb(private.revoke_daysheet_share($1))";
    const std::vector<PgParam> params{*share_id};
    FunctionReply reply = co_await json_call_as_caller(call, sql, params);
    if (reply.status == http::status::ok)
      reply.body = {{"revoked", true}};
    co_return reply;
  }
  co_return function_error(http::status::bad_request, "Unknown action");
}

// A logo a recipient's browser may load as it is: an outside web address or a file of a public
// bucket. Files kept private stay private; the sheet then prints without the logo.
bool openly_reachable(const std::string &url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return false;
  return !storage::parse_object_url(url) || url.find("/object/public/") != std::string::npos;
}

boost::asio::awaitable<FunctionReply> daysheet_share(FunctionCall &call) {
  FunctionReply reply = co_await open_share_link(
      call, "select id, password_hash from private.find_daysheet_share($1)",
      "select private.open_daysheet_share($1)", true);
  if (reply.status != http::status::ok)
    co_return reply;
  auto &sheet = reply.body["sheet"];
  if (sheet.is_object()) {
    const auto logo = sheet.find("logo_url");
    if (logo != sheet.end()) {
      if (logo->is_string() && openly_reachable(logo->get<std::string>()))
        sheet["logo"] = *logo;
      sheet.erase("logo_url");
    }
  }
  co_return reply;
}

} // namespace

void add_share_daysheet_token(FunctionRegistry &registry) {
  registry.add("share-daysheet-token", {&share_daysheet_token, false});
  registry.add("daysheet-share", {&daysheet_share, true});
}

} // namespace quelvar::gateway::functions
