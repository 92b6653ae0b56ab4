/*
 * Maps the /auth/v1 paths to coroutine handlers. A handler that needs the database checks its
 * input first, then packs copies of the values into a closure. on_store runs that closure on the
 * admin pool with an AuthStore built for the one job. The AuthReply that comes back is turned into
 * a response in the handler, after the co_await. Malformed bodies and missing or bad credentials
 * are answered before any pool work is queued.
 */
#include "auth_routes.hpp"
#include "../core/json_input.hpp"

#include "auth_store.hpp"

namespace quelvar::gateway {

namespace {

namespace asio = boost::asio;

// Returns the first match in the order parse_query yields. A missing key and a key with an empty
// value both give an empty string, so callers cannot tell them apart.
std::string query_param(std::string_view query, std::string_view key) {
  for (auto &p : parse_query(query))
    if (p.key == key)
      return p.value;
  return {};
}

// Runs one AuthStore operation on the privileged pool. Not a coroutine: `op` is moved into the
// job without passing through a coroutine frame.
template <class F> asio::awaitable<AuthReply> on_store(AppContext &app, F op) {
  // The job keeps just this pointer, so the AppContext must outlive the jobs queued on its pool.
  const Config *config = &app.config;
  return app.admin.run([config, op = std::move(op)](PgConn &conn) mutable {
    // The store holds references to the connection and the config and lives for this one call; op
    // must not let it escape.
    AuthStore store(conn, *config);
    return op(store);
  });
}

// Parses a JSON object body; nullopt answers the client's "bad_json" error.
std::optional<nlohmann::json> json_body(const Request &req) {
  // An empty body counts as {}, so such a request gets past parsing and fails on its missing
  // fields instead: a password grant without a body ends in validation_failed, not bad_json.
  auto body = parse_json(req.body().empty() ? "{}" : req.body());
  // Arrays, strings and numbers are valid JSON too, but the store looks fields up by key and needs
  // an object.
  if (!body.is_object())
    return std::nullopt;
  return body;
}

Response bad_json(const Request &req) {
  return AuthReply::fail(http::status::bad_request, "bad_json",
                         "Could not parse request body as JSON")
      .to_response(req);
}

// The signed-in user's claims, or the error response auth-js expects.
std::optional<Response> user_auth_failure(const HandlerInput &in) {
  // Checks from the outside in: no Authorization header gives 401, a header that yielded no claims
  // gives 403 with the reason from auth.error, and claims without a sub give 403. An empty result
  // means the request passed and in.auth.claims may be dereferenced.
  const RequestAuth &auth = in.auth;
  bool bearer = !header_value(in.req, "authorization").empty();
  if (!bearer)
    return AuthReply::fail(http::status::unauthorized, "no_authorization",
                           "This endpoint requires a valid Bearer token")
        .to_response(in.req);
  if (!auth.claims)
    return AuthReply::fail(http::status::forbidden, "bad_jwt",
                           "invalid JWT: unable to parse or verify signature, " + auth.error)
        .to_response(in.req);
  // The store uses sub as the user's key and casts it to uuid, so an empty one is stopped here.
  if (auth.claims->sub.empty())
    return AuthReply::fail(http::status::forbidden, "bad_jwt", "invalid claim: missing sub claim")
        .to_response(in.req);
  return std::nullopt;
}

asio::awaitable<Response> health(HandlerInput in) {
  co_return json_response(in.req, http::status::ok,
                          nlohmann::json{{"version", "quelvar-gateway"},
                                         {"name", "GoTrue"},
                                         {"description", "Quelvar Suite local auth"}});
}

asio::awaitable<Response> settings(HandlerInput in) {
  // mailer_autoconfirm tells the client what sign-up returns: a session at once when true, a user
  // who still has to follow a mailed link when false.
  co_return json_response(in.req, http::status::ok,
                          nlohmann::json{{"external", {{"email", true}, {"phone", false}}},
                                         {"disable_signup", false},
                                         {"mailer_autoconfirm", in.app.config.mailer_autoconfirm}});
}

asio::awaitable<Response> signup(HandlerInput in) {
  auto body = json_body(in.req);
  if (!body)
    co_return bad_json(in.req);
  std::string redirect = query_param(in.query, "redirect_to");
  // Captures by value, because the closure runs on a pool worker and must own what it reads.
  auto op = [b = *body, redirect](AuthStore &s) { return s.sign_up(b, redirect); };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> token(HandlerInput in) {
  auto body = json_body(in.req);
  if (!body)
    co_return bad_json(in.req);
  std::string grant = query_param(in.query, "grant_type");
  // The grant type comes from the query, not the body. A missing one is an empty string and is
  // refused here like an unknown one.
  if (grant != "password" && grant != "refresh_token")
    co_return AuthReply::fail(http::status::bad_request, "unsupported_grant_type",
                              "unsupported_grant_type")
        .to_response(in.req);
  // Two values are left after the check above, so false can stand for the password grant.
  bool refresh = grant == "refresh_token";
  auto op = [b = *body, refresh](AuthStore &s) {
    return refresh ? s.refresh_grant(b) : s.password_grant(b);
  };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> user(HandlerInput in) {
  if (auto failure = user_auth_failure(in))
    co_return *failure;
  // user_auth_failure returned nothing, so claims is set.
  Claims claims = *in.auth.claims;
  // The router sends GET and PUT here; whatever is not PUT is treated as a read.
  if (in.req.method() == http::verb::put) {
    auto body = json_body(in.req);
    if (!body)
      co_return bad_json(in.req);
    auto op = [claims, b = *body](AuthStore &s) { return s.update_user(claims, b); };
    AuthReply reply = co_await on_store(in.app, std::move(op));
    co_return reply.to_response(in.req);
  }
  auto op = [claims](AuthStore &s) { return s.get_user(claims); };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> logout(HandlerInput in) {
  if (auto failure = user_auth_failure(in))
    co_return *failure;
  Claims claims = *in.auth.claims;
  // A missing scope arrives as an empty string, which AuthStore::logout handles by ending the
  // token's own session.
  std::string scope = query_param(in.query, "scope");
  auto op = [claims, scope](AuthStore &s) { return s.logout(claims, scope); };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> recover(HandlerInput in) {
  auto body = json_body(in.req);
  if (!body)
    co_return bad_json(in.req);
  std::string redirect = query_param(in.query, "redirect_to");
  auto op = [b = *body, redirect](AuthStore &s) { return s.recover(b, redirect); };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> verify(HandlerInput in) {
  // GET is the mailed link opened in a browser: its input is in the query and the store answers
  // with a redirect. POST comes from client code, with JSON in both directions.
  if (in.req.method() == http::verb::get) {
    std::string token = query_param(in.query, "token");
    std::string type = query_param(in.query, "type");
    std::string redirect = query_param(in.query, "redirect_to");
    auto op = [token, type, redirect](AuthStore &s) {
      return s.verify_link(token, type, redirect);
    };
    AuthReply reply = co_await on_store(in.app, std::move(op));
    co_return reply.to_response(in.req);
  }
  auto body = json_body(in.req);
  if (!body)
    co_return bad_json(in.req);
  auto op = [b = *body](AuthStore &s) { return s.verify_otp(b); };
  AuthReply reply = co_await on_store(in.app, std::move(op));
  co_return reply.to_response(in.req);
}

asio::awaitable<Response> unknown(HandlerInput in) {
  co_return AuthReply::fail(http::status::not_found, "not_found", "Not Found").to_response(in.req);
}

} // namespace

void register_auth_routes(Router &router, AppContext &) {
  router.add(http::verb::unknown, "/auth/v1", unknown);
  router.add(http::verb::get, "/auth/v1/health", health);
  router.add(http::verb::head, "/auth/v1/health", health);
  router.add(http::verb::get, "/auth/v1/settings", settings);
  router.add(http::verb::post, "/auth/v1/signup", signup);
  router.add(http::verb::post, "/auth/v1/token", token);
  router.add(http::verb::get, "/auth/v1/user", user);
  router.add(http::verb::put, "/auth/v1/user", user);
  router.add(http::verb::post, "/auth/v1/logout", logout);
  router.add(http::verb::post, "/auth/v1/recover", recover);
  // verify serves both verbs and branches on the method itself; a further verb registered for it
  // would land in its JSON branch.
  router.add(http::verb::get, "/auth/v1/verify", verify);
  router.add(http::verb::post, "/auth/v1/verify", verify);
}

} // namespace quelvar::gateway
