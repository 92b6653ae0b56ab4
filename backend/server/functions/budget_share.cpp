// share-budget-token {action: list | create | revoke, ...}: a tour writer's read-only links to
// one budget scenario. budget-share {token, password}: what such a link shows, open to anonymous
// callers. A token is 32 random bytes; only its SHA-256 is stored, and a password only as an
// Argon2id hash, so neither can be read back from the database.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"

#include "../auth/secrets.hpp"
#include "../core/request_transaction.hpp"

#include <array>

namespace quelvar::gateway::functions {

namespace {

constexpr std::size_t kShareTokenBytes = 32;
constexpr std::size_t kMaxSharePasswordChars = 64;

// Expiry choices and their PostgreSQL intervals; "never" has none.
struct Expiry {
  std::string_view name;
  std::optional<std::string> interval;
};
const std::array<Expiry, 4> kExpiries{
    {{"7d", "7 days"}, {"30d", "30 days"}, {"18m", "18 months"}, {"never", std::nullopt}}};
constexpr std::string_view kDefaultExpiry = "30d";

const Expiry *find_expiry(std::string_view name) {
  for (const Expiry &e : kExpiries)
    if (e.name == name)
      return &e;
  return nullptr;
}

// Where a recipient opens a share: the read-only budget page of the web front end this gateway
// serves, addressed by the token alone; the page reads the share through budget-share below.
std::string share_url(const AppContext &app, const std::string &token) {
  std::string base = app.config.issuer;
  constexpr std::string_view kAuthSuffix = "/auth/v1";
  if (base.size() >= kAuthSuffix.size() &&
      base.compare(base.size() - kAuthSuffix.size(), kAuthSuffix.size(), kAuthSuffix) == 0)
    base.resize(base.size() - kAuthSuffix.size());
  return base + "/budget-share?token=" + token;
}

boost::asio::awaitable<FunctionReply> create_share(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tour_id");
  if (!tour_id || tour_id->empty())
    co_return function_error(http::status::bad_request, "tour_id is required");
  const auto expiry_name = body_text(call.body, "expires_in").value_or(std::string(kDefaultExpiry));
  const Expiry *expiry = find_expiry(expiry_name);
  if (expiry == nullptr)
    co_return function_error(http::status::bad_request, "Unknown expiry: " + expiry_name);
  std::optional<std::string> password_hash;
  if (auto password = body_text(call.body, "password"); password && !password->empty()) {
    if (password->size() > kMaxSharePasswordChars)
      co_return function_error(http::status::bad_request, "Password is too long");
    password_hash = hash_password(*password);
  }
  nlohmann::json options = nlohmann::json::object();
  if (const auto it = call.body.find("share_options"); it != call.body.end() && it->is_object())
    options = *it;
  const bool locked = call.body.value("is_locked", false) == true;
  const std::string token = random_token(kShareTokenBytes);
  const std::string sql =
      "select to_jsonb(private.create_budget_share($1, $2, $3::jsonb, $4, $5, $6::boolean, "
      "now() + $7::interval))";
  const std::vector<PgParam> params{
      *tour_id,      body_text(call.body, "scenario_id"),    options.dump(),  sha256_hex(token),
      password_hash, std::string(locked ? "true" : "false"), expiry->interval};
  FunctionReply reply = co_await json_call_as_caller(call, sql, params);
  if (reply.status == http::status::ok)
    reply.body = {{"id", reply.body}, {"url", share_url(call.app, token)}};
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

// The token and password of a share read: from the JSON body, else from the address's query
// (the link as handed out) and the X-Share-Password header.
std::pair<std::string, std::string> share_credentials(const FunctionCall &call) {
  std::string token = body_text(call.body, "token").value_or("");
  std::string password = body_text(call.body, "password").value_or("");
  if (token.empty()) {
    for (const QueryParam &p : parse_query(split_target(call.req.target()).query))
      if (p.key == "token")
        token = p.value;
  }
  if (password.empty())
    password = header_value(call.req, "x-share-password");
  return {token, password};
}

struct ShareRead {
  http::status status = http::status::ok;
  std::string error;
  nlohmann::json body;
};

boost::asio::awaitable<FunctionReply> budget_share(FunctionCall &call) {
  const auto credentials = share_credentials(call);
  const std::string &token = credentials.first;
  const std::string &password = credentials.second;
  if (token.empty())
    co_return function_error(http::status::bad_request, "token is required");
  const std::string token_hash = sha256_hex(token);
  const ShareRead read = co_await run_on(call.app.admin, [&](PgConn &conn) {
    const PgResult found =
        conn.exec("select id, password_hash from private.find_budget_share($1)", {token_hash});
    if (!found.ok())
      throw std::runtime_error("share lookup failed: " + found.message());
    // One answer for unknown, revoked and expired links, so none can be told apart.
    if (found.rows() != 1)
      return ShareRead{http::status::not_found, "This share link is not valid or has expired", {}};
    if (!found.is_null(0, 1)) {
      if (password.empty())
        return ShareRead{http::status::unauthorized, "Password required", {}};
      if (!verify_password(password, found.value(0, 1)))
        return ShareRead{http::status::unauthorized, "Incorrect password", {}};
    }
    const PgResult opened = conn.exec("select private.open_budget_share($1)", {found.value(0, 0)});
    if (!opened.ok())
      throw std::runtime_error("share read failed: " + opened.message());
    if (opened.rows() != 1 || opened.is_null(0, 0))
      return ShareRead{http::status::not_found, "This share link is not valid or has expired", {}};
    return ShareRead{http::status::ok, "", nlohmann::json::parse(opened.value(0, 0))};
  });
  if (read.status != http::status::ok)
    co_return function_error(read.status, read.error);
  co_return FunctionReply{http::status::ok, read.body};
}

} // namespace

void add_share_budget_token(FunctionRegistry &registry) {
  registry.add("share-budget-token", {&share_budget_token, false});
  registry.add("budget-share", {&budget_share, true});
}

} // namespace quelvar::gateway::functions
