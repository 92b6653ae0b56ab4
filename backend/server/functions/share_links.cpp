#include "share_links.hpp"

#include "budget_sql.hpp"

#include "../auth/secrets.hpp"
#include "../core/request_transaction.hpp"

#include <array>

namespace quelvar::gateway::functions {

namespace {

constexpr std::size_t kShareTokenBytes = 32;
constexpr std::size_t kMaxSharePasswordChars = 64;
constexpr std::string_view kDefaultExpiry = "30d";
constexpr std::string_view kDeadLink = "This share link is not valid or has expired";

struct Expiry {
  std::string_view name;
  std::optional<std::string> interval;
};
const std::array<Expiry, 4> kExpiries{
    {{"7d", "7 days"}, {"30d", "30 days"}, {"18m", "18 months"}, {"never", std::nullopt}}};

struct FoundLink {
  bool live = false;
  std::string id;
  std::optional<std::string> password_hash;
};

// Wrong passwords per link (by its token's hash), across both kinds of link, are counted in the
// database (private.share_password_*), so every gateway on it shares one count.
// Runs one of those functions on the link: the seconds to wait, when it answers a number.
std::optional<std::string> password_attempts(PgConn &conn, const char *sql,
                                             const std::string &token_hash) {
  const PgResult r = conn.exec(sql, {token_hash});
  if (!r.ok())
    throw std::runtime_error("share password limit failed: " + r.message());
  if (r.rows() == 1 && r.columns() == 1 && !r.is_null(0, 0) && !r.value(0, 0).empty())
    return r.value(0, 0);
  return std::nullopt;
}

FunctionReply too_many_attempts(const std::string &wait_seconds) {
  return function_error(http::status::too_many_requests,
                        "Too many password attempts for this link, please try again in " +
                            wait_seconds + " seconds");
}

} // namespace

std::variant<NewShareLink, FunctionReply> new_share_link(const nlohmann::json &body) {
  const auto expiry_name = body_text(body, "expires_in").value_or(std::string(kDefaultExpiry));
  const Expiry *expiry = nullptr;
  for (const Expiry &e : kExpiries)
    if (e.name == expiry_name)
      expiry = &e;
  if (expiry == nullptr)
    return function_error(http::status::bad_request, "Unknown expiry: " + expiry_name);
  NewShareLink link;
  link.interval = expiry->interval;
  if (auto password = body_text(body, "password"); password && !password->empty()) {
    if (password->size() > kMaxSharePasswordChars)
      return function_error(http::status::bad_request, "Password is too long");
    link.password = *password;
  }
  link.locked = body.value("is_locked", false) == true;
  link.token = random_token(kShareTokenBytes);
  link.token_hash = sha256_hex(link.token);
  return link;
}

std::string share_page_url(const AppContext &app, std::string_view page, const std::string &token) {
  std::string base = app.config.issuer;
  constexpr std::string_view kAuthSuffix = "/auth/v1";
  if (base.ends_with(kAuthSuffix))
    base.resize(base.size() - kAuthSuffix.size());
  return base + std::string(page) + "?token=" + token;
}

boost::asio::awaitable<FunctionReply> manage_share_links(FunctionCall &call,
                                                         const ShareLinkKind &kind) {
  if (!call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string action = body_text(call.body, "action").value_or("");
  if (action == "list" || action == "create") {
    const auto tour_id = body_text(call.body, "tour_id");
    if (!tour_id || tour_id->empty())
      co_return function_error(http::status::bad_request, "tour_id is required");
  }
  if (action == "list") {
    std::vector<PgParam> params{body_text(call.body, "tour_id")};
    if (kind.list_key != nullptr)
      params.emplace_back(body_text(call.body, kind.list_key));
    const std::string sql = kind.list_sql;
    FunctionReply reply = co_await json_call_as_caller(call, sql, params);
    if (reply.status == http::status::ok)
      reply.body = {{"shares", reply.body}};
    co_return reply;
  }
  if (action == "create") {
    auto made = new_share_link(call.body);
    if (auto *refused = std::get_if<FunctionReply>(&made))
      co_return *refused;
    NewShareLink &link = std::get<NewShareLink>(made);
    if (!link.password.empty()) {
      auto hash = [&password = link.password] { return hash_password(password); };
      link.password_hash = co_await call.app.hashing.run(hash);
    }
    const auto statement = kind.create_statement(call.body, link);
    FunctionReply reply = co_await json_call_as_caller(call, statement.first, statement.second);
    if (reply.status == http::status::ok)
      reply.body = {{"id", reply.body}, {"url", share_page_url(call.app, kind.page, link.token)}};
    co_return reply;
  }
  if (action == "revoke") {
    const auto share_id = body_text(call.body, "share_id");
    if (!share_id)
      co_return function_error(http::status::bad_request, "share_id is required");
    const std::string sql = kind.revoke_sql;
    const std::vector<PgParam> params{*share_id};
    FunctionReply reply = co_await json_call_as_caller(call, sql, params);
    if (reply.status == http::status::ok)
      reply.body = {{"revoked", true}};
    co_return reply;
  }
  co_return function_error(http::status::bad_request, "Unknown action");
}

boost::asio::awaitable<FunctionReply> open_share_link(FunctionCall &call, const char *find_sql,
                                                      const char *open_sql,
                                                      bool open_by_token_hash) {
  std::string token = body_text(call.body, "token").value_or("");
  std::string password = body_text(call.body, "password").value_or("");
  if (token.empty()) {
    for (const QueryParam &p : parse_query(split_target(call.req.target()).query))
      if (p.key == "token")
        token = p.value;
  }
  if (password.empty())
    password = header_value(call.req, "x-share-password");
  if (token.empty())
    co_return function_error(http::status::bad_request, "token is required");
  const std::string token_hash = sha256_hex(token);
  std::optional<std::string> wait;
  const FoundLink link = co_await run_on(call.app.service, [&](PgConn &conn) {
    // A link that is waiting out its guesses is answered before any other work.
    wait = password_attempts(conn, "select private.share_password_wait($1)", token_hash);
    if (wait)
      return FoundLink{};
    const PgResult found = conn.exec(find_sql, {token_hash});
    if (!found.ok())
      throw std::runtime_error("share lookup failed: " + found.message());
    if (found.rows() != 1)
      return FoundLink{};
    return FoundLink{true, found.value(0, 0),
                     found.is_null(0, 1) ? std::nullopt
                                         : std::optional<std::string>(found.value(0, 1))};
  });
  if (wait)
    co_return too_many_attempts(*wait);
  // One answer for unknown, revoked and expired links, so none can be told apart.
  if (!link.live)
    co_return function_error(http::status::not_found, std::string(kDeadLink));
  if (link.password_hash) {
    if (password.empty())
      co_return function_error(http::status::unauthorized, "Password required");
    wait = co_await run_on(call.app.service, [&](PgConn &conn) {
      return password_attempts(conn, "select private.share_password_begin($1)", token_hash);
    });
    if (wait)
      co_return too_many_attempts(*wait);
    auto check = [&] { return verify_password(password, *link.password_hash); };
    bool right = false;
    bool busy = false;
    try {
      right = co_await call.app.hashing.run(check);
    } catch (const PoolBusy &) {
      busy = true;
    }
    if (busy || right)
      (void)co_await run_on(call.app.service, [&](PgConn &conn) {
        return password_attempts(conn,
                                 busy ? "select private.share_password_withdraw($1)"
                                      : "select private.share_password_succeeded($1)",
                                 token_hash);
      });
    if (busy)
      throw PoolBusy();
    if (!right)
      co_return function_error(http::status::unauthorized, "Incorrect password");
  }
  const std::optional<nlohmann::json> shown =
      co_await run_on(call.app.service, [&](PgConn &conn) -> std::optional<nlohmann::json> {
        const PgResult opened = conn.exec(open_sql, {open_by_token_hash ? token_hash : link.id});
        if (!opened.ok())
          throw std::runtime_error("share read failed: " + opened.message());
        if (opened.rows() != 1 || opened.is_null(0, 0))
          return std::nullopt;
        return nlohmann::json::parse(opened.value(0, 0));
      });
  if (!shown)
    co_return function_error(http::status::not_found, std::string(kDeadLink));
  co_return FunctionReply{http::status::ok, *shown};
}

} // namespace quelvar::gateway::functions
