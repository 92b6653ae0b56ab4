// share-budget-token {action: list | create | revoke, ...}: a tour writer's read-only links to
// one budget scenario. budget-share {token, password}: what such a link shows, open to anonymous
// callers. A token is 32 random bytes; only its SHA-256 is stored, and a password only as an
// Argon2id hash, so neither can be read back from the database.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"
#include "share_links.hpp"

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> create_share(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tour_id");
  if (!tour_id || tour_id->empty())
    co_return function_error(http::status::bad_request, "tour_id is required");
  auto made = new_share_link(call.body);
  if (auto *refused = std::get_if<FunctionReply>(&made))
    co_return *refused;
  const NewShareLink &link = std::get<NewShareLink>(made);
  nlohmann::json options = nlohmann::json::object();
  if (const auto it = call.body.find("share_options"); it != call.body.end() && it->is_object())
    options = *it;
  const std::string sql =
      "select to_jsonb(private.create_budget_share($1, $2, $3::jsonb, $4, $5, $6::boolean, "
      "now() + $7::interval))";
  const std::vector<PgParam> params{*tour_id,           body_text(call.body, "scenario_id"),
                                    options.dump(),     link.token_hash,
                                    link.password_hash, std::string(link.locked ? "true" : "false"),
                                    link.interval};
  FunctionReply reply = co_await json_call_as_caller(call, sql, params);
  if (reply.status == http::status::ok)
    reply.body = {{"id", reply.body},
                  {"url", share_page_url(call.app, "/budget-share", link.token)}};
  co_return reply;
}

boost::asio::awaitable<FunctionReply> share_budget_token(FunctionCall &call) {
  if (!call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string action = body_text(call.body, "action").value_or("");
  if (action == "list") {
    const auto tour_id = body_text(call.body, "tour_id");
    if (!tour_id)
      co_return function_error(http::status::bad_request, "tour_id is required");
    const std::string sql = "select private.list_budget_shares($1)";
    const std::vector<PgParam> params{*tour_id};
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
    const std::string sql = "select to_jsonb(private.revoke_budget_share($1))";
    const std::vector<PgParam> params{*share_id};
    FunctionReply reply = co_await json_call_as_caller(call, sql, params);
    if (reply.status == http::status::ok)
      reply.body = {{"revoked", true}};
    co_return reply;
  }
  co_return function_error(http::status::bad_request, "Unknown action");
}

boost::asio::awaitable<FunctionReply> budget_share(FunctionCall &call) {
  co_return co_await open_share_link(call,
                                     "select id, password_hash from private.find_budget_share($1)",
                                     "select private.open_budget_share($1)", false);
}

} // namespace

void add_share_budget_token(FunctionRegistry &registry) {
  registry.add("share-budget-token", {&share_budget_token, false});
  registry.add("budget-share", {&budget_share, true});
}

} // namespace quelvar::gateway::functions
