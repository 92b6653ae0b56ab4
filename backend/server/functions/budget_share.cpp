// share-budget-token {action: list | create | revoke, ...}: a tour writer's read-only links to
// one budget scenario. budget-share {token, password}: what such a link shows, open to anonymous
// callers. A token is 32 random bytes; only its SHA-256 is stored, and a password only as an
// Argon2id hash, so neither can be read back from the database.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"
#include "share_links.hpp"

namespace quelvar::gateway::functions {

namespace {

// The share options as sent (an object), else none.
std::string options_of(const nlohmann::json &body) {
  const auto it = body.find("share_options");
  return (it != body.end() && it->is_object() ? *it : nlohmann::json::object()).dump();
}

const ShareLinkKind kBudgetLinks{
    "select private.list_budget_shares($1)", nullptr,
    "select to_jsonb(private.revoke_budget_share($1))", "/budget-share",
    [](const nlohmann::json &body, const NewShareLink &link) {
      return std::pair<std::string, std::vector<PgParam>>{
          "select to_jsonb(private.create_budget_share($1, $2, $3::jsonb, $4, $5, $6::boolean, "
          "now() + $7::interval))",
          {body_text(body, "tour_id"), body_text(body, "scenario_id"), options_of(body),
           link.token_hash, link.password_hash, std::string(link.locked ? "true" : "false"),
           link.interval}};
    }};

boost::asio::awaitable<FunctionReply> share_budget_token(FunctionCall &call) {
  co_return co_await manage_share_links(call, kBudgetLinks);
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
