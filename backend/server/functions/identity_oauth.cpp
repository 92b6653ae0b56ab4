// The mailbox connection's server functions:
//   start-oauth-flow {provider}            → {state, expires_at}
//   deposit-oauth-code {state, code}       → {success}     (open to the web callback page)
//   connect-email-provider {provider, code, redirect_uri?}
//                                          → {success, stage, token_saved, connected_email,
//                                          token_expires_at}
//   disconnect-email-provider {provider}   → {success}
//   get-email-connection-status {}         → {connections: [...]}
//   get-oauth-diagnostics {}               → the caller's connection facts (administrators)
//
// The state is made here (never by the page), belongs to its caller, expires, and takes one
// code. Provider tokens stay in private.email_provider_tokens; answers never carry them.
#include "identity_oauth.hpp"
#include "../core/json_input.hpp"
#include "identity_oauth_rules.hpp"

#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "caller_checks.hpp"

#include "../core/http_client.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

constexpr long kProviderTimeoutSeconds = 30;
// This is SQL text, not a time: it is spliced into statements and evaluated by the database. It
// gives UTC with milliseconds and a closing Z, the form in which the public tables here keep their
// times as text.
constexpr const char *kIsoNow =
    "to_char(now() at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

// One HTTP request to the provider; the answer body parsed as JSON. Blocking.
nlohmann::json provider_request(const std::string &url, const std::string &form_body,
                                const std::string &bearer) {
  // An empty form_body leaves the request without a body and an empty bearer leaves out the
  // authorization header, so one helper serves both the token exchange and the mailbox lookup.
  // Because it blocks, it is called inside call.app.outside.run().
  OutgoingRequest request;
  request.url = url;
  if (!bearer.empty())
    request.headers.push_back("Authorization: Bearer " + bearer);
  request.headers.push_back("Accept: application/json");
  if (!form_body.empty())
    request.body = form_body;
  request.timeout_seconds = kProviderTimeoutSeconds;
  const OutgoingAnswer answer = send_request(request);
  // Only a missing answer throws. An HTTP error status does not: its body is returned like any
  // other, and the caller must notice that the expected fields are absent.
  if (!answer.arrived())
    throw std::runtime_error("provider unreachable: " + answer.failure);
  return parse_json(answer.body);
}

// Missing and non-text fields both read as empty, so callers need a single empty check. The text
// comes back as sent, without trimming.
std::string text_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Besides a user token, the subject must look like a UUID, because the handlers use it as user_id
// in their queries.
bool signed_in(const FunctionCall &call) {
  return call.claims && call.claims->is_user() && looks_like_uuid(call.claims->sub);
}

FunctionReply not_signed_in() {
  return function_error(http::status::unauthorized, "Not authenticated");
}

// Only Gmail connects; Outlook is announced in the page but has no server side yet.
std::optional<FunctionReply> refuse_provider(const std::string &provider) {
  // nullopt means the caller may go on; otherwise it returns the reply it was given.
  if (provider == "gmail")
    return std::nullopt;
  if (provider == "microsoft") {
    return function_error(http::status::bad_request, "Microsoft/Outlook connection coming soon");
  }
  return function_error(http::status::bad_request, "Unknown provider");
}

// Opens one connection attempt. The new state becomes the id of a pending row tied to the caller,
// and deposit_oauth_code() later finds the row by that id alone.
boost::asio::awaitable<FunctionReply> start_oauth_flow(FunctionCall call) {
  if (!signed_in(call))
    co_return not_signed_in();
  const std::string provider = text_field(call.body, "provider");
  if (auto refused = refuse_provider(provider))
    co_return *refused;
  const std::string state = new_oauth_state();
  const std::string redirect = text_field(call.body, "redirect_uri");
  const std::string user_id = call.claims->sub;
  // Only the length of the lifetime is sent. The database adds it to its own now() and later
  // compares with its own now(), so a drifting gateway clock cannot shorten or extend a state.
  const std::string minutes = std::to_string(kOAuthStateLifetime.count());
  const std::string expires = co_await run_on(call.app.service, [&](PgConn &conn) {
    // The caller's stale attempts go first, so abandoned states do not pile up.
    conn.exec("delete from public.pending_oauth_authorizations where user_id = $1 "
              "and expires_at::timestamptz < now()",
              {user_id});
    // $2 fills both user_id and created_by. The expiry is returned as stored, so the client sees
    // the same moment that the deposit will be checked against.
    const PgResult r = conn.exec(
        std::string(
            "insert into public.pending_oauth_authorizations "
            "(id, user_id, provider, redirect_uri, expires_at, created_at, updated_at, created_by) "
            "values ($1, $2, $3, $4, to_char((now() + make_interval(mins => $5::int)) "
            "at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), ") +
            kIsoNow + ", " + kIsoNow + ", $2) returning expires_at",
        {state, user_id, provider, redirect.empty() ? PgParam{} : PgParam{redirect}, minutes});
    if (!r.ok())
      throw std::runtime_error("could not start the OAuth flow: " + r.message());
    return r.value(0, 0);
  });
  co_return FunctionReply{http::status::ok, {{"state", state}, {"expires_at", expires}}};
}

// Has no signed_in() check, since it is registered for anonymous callers. The shape checks come
// first, so malformed input is answered without a query.
boost::asio::awaitable<FunctionReply> deposit_oauth_code(FunctionCall call) {
  const std::string state = text_field(call.body, "state");
  const std::string code = text_field(call.body, "code");
  if (!acceptable_oauth_code(code)) {
    co_return function_error(http::status::bad_request, "No authorization code received");
  }
  if (!valid_oauth_state_shape(state)) {
    co_return function_error(http::status::not_found, "No pending OAuth request found");
  }
  const bool deposited = co_await run_on(call.app.service, [&](PgConn &conn) {
    // Single use: only a live state without a code takes one.
    const PgResult r = conn.exec(
        std::string(
            "update public.pending_oauth_authorizations set oauth_code = $2, updated_at = ") +
            kIsoNow +
            " where id = $1 and oauth_code is null and expires_at::timestamptz > now() "
            "returning id",
        {state, code});
    if (!r.ok())
      throw std::runtime_error("could not deposit the code: " + r.message());
    return r.rows() == 1;
  });
  // Unknown, expired, used and misshapen states share one answer, so the page is not told which it
  // was.
  if (!deposited)
    co_return function_error(http::status::not_found, "No pending OAuth request found");
  co_return FunctionReply{http::status::ok, {{"success", true}}};
}

// Writes only the redirect and the error columns, so tokens saved by an earlier connection survive
// a failed attempt to reconnect. On a first attempt it creates a row without tokens, from which
// get_oauth_diagnostics() can show the error.
void record_error(PgConn &conn, const std::string &user_id, const std::string &provider,
                  const std::string &redirect, const std::string &code,
                  const std::string &message) {
  conn.exec("insert into private.email_provider_tokens (user_id, provider, redirect_uri, "
            "last_error_code, last_error_message) values ($1, $2, $3, $4, $5) "
            "on conflict (user_id, provider) do update set redirect_uri = excluded.redirect_uri, "
            "last_error_code = excluded.last_error_code, "
            "last_error_message = excluded.last_error_message, updated_at = now()",
            {user_id, provider, redirect, code, message});
}

// Works in three steps: trade the code for tokens, ask for the mailbox address with the new access
// token, then save both tables in one transaction. A failure in the first two is recorded and
// answered as a bad gateway; a failed save throws, and the route answers that the function failed.
boost::asio::awaitable<FunctionReply> connect_email_provider(FunctionCall call) {
  if (!signed_in(call))
    co_return not_signed_in();
  const std::string provider = text_field(call.body, "provider");
  if (auto refused = refuse_provider(provider))
    co_return *refused;
  const std::string code = text_field(call.body, "code");
  if (!acceptable_oauth_code(code)) {
    co_return function_error(http::status::bad_request, "No authorization code received");
  }
  const MailboxProviderSettings settings = MailboxProviderSettings::from(call.app.config);
  if (!settings.configured()) {
    // The stage lets a client tell a server without settings from a failed exchange without
    // reading the message text.
    FunctionReply r = function_error(http::status::service_unavailable, kMailboxNotConfigured);
    r.body["stage"] = "not_configured";
    co_return r;
  }
  // OAuth expects the exchange to name the same redirect address the code was issued for, so the
  // caller's value goes before the configured one.
  std::string redirect = text_field(call.body, "redirect_uri");
  if (redirect.empty())
    redirect = settings.redirect_uri;
  const std::string user_id = call.claims->sub;

  // An empty failure after the try block is the sign that tokens and address are both there. The
  // saving code dereferences tokens on that ground, so read_token_answer() must set failure
  // whenever it returns no tokens.
  std::string failure;
  std::optional<ProviderTokens> tokens;
  std::string connected_email;
  try {
    // No database connection is held while the provider is awaited. The lambda may capture by
    // reference because these locals live in the coroutine frame until the await is over.
    const nlohmann::json answer = co_await call.app.outside.run([&] {
      return provider_request(settings.token_url, token_exchange_body(settings, code, redirect),
                              "");
    });
    tokens = read_token_answer(answer, failure);
    if (tokens) {
      const nlohmann::json info = co_await call.app.outside.run(
          [&] { return provider_request(settings.userinfo_url, "", tokens->access_token); });
      // An answer without an address counts as a failure even though the tokens arrived, so a
      // connection is not saved without its mailbox.
      connected_email = info.is_object() ? text_field(info, "email") : "";
      if (connected_email.empty())
        failure = "The provider did not tell the mailbox address";
    }
  } catch (const std::exception &e) {
    // C++ forbids co_await inside a catch block, so the text is kept here and the error is
    // recorded after the block.
    failure = e.what();
  }
  if (!failure.empty()) {
    co_await run_on(call.app.service, [&](PgConn &conn) {
      record_error(conn, user_id, provider, redirect, "token_exchange_failed", failure);
      return 0;
    });
    FunctionReply r = function_error(http::status::bad_gateway, failure);
    r.body["stage"] = "token_exchange";
    // This speaks of the present attempt; tokens from an earlier connection may still be stored.
    r.body["token_saved"] = false;
    co_return r;
  }
  // A lifetime in seconds that the database adds to its now(): 3600 gives an expiry one hour
  // ahead.
  const std::string expires_in = std::to_string(tokens->expires_in);
  const std::string expires_at = co_await run_on(call.app.service, [&](PgConn &conn) {
    // The two tables must change together. Without the transaction, a failed second insert would
    // leave tokens stored with no connection for the page to show.
    if (!conn.exec("begin").ok())
      throw std::runtime_error("could not save the connection");
    // Google may leave out the refresh token when a user consents again. nullif turns the empty
    // text into null, and coalesce then keeps the stored token, which would otherwise be lost
    // along with lasting access. Success clears the last error, and an answer without scopes is
    // stored with kGmailScopes.
    const PgResult t = conn.exec(
        "insert into private.email_provider_tokens (user_id, provider, access_token, "
        "refresh_token, token_expires_at, scopes, redirect_uri, last_error_code, "
        "last_error_message) "
        "values ($1, $2, $3, nullif($4, ''), now() + make_interval(secs => $5::int), $6, $7, null, "
        "null) "
        "on conflict (user_id, provider) do update set access_token = excluded.access_token, "
        "refresh_token = coalesce(excluded.refresh_token, "
        "private.email_provider_tokens.refresh_token), "
        "token_expires_at = excluded.token_expires_at, scopes = excluded.scopes, "
        "redirect_uri = excluded.redirect_uri, last_error_code = null, last_error_message = null, "
        "updated_at = now() "
        "returning to_char(token_expires_at at time zone 'utc', "
        "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')",
        {user_id, provider, tokens->access_token, tokens->refresh_token, expires_in,
         tokens->scope.empty() ? std::string(kGmailScopes) : tokens->scope, redirect});
    // The expiry is the text returned by the first insert, so both tables name the same moment. If
    // that insert failed, its value is not read, and PostgreSQL refuses this statement too because
    // the transaction is already aborted.
    const PgResult c = conn.exec(
        std::string("insert into public.email_connections (user_id, provider, connected_email, "
                    "token_saved, last_sync, token_expires_at, created_by) "
                    "values ($1, $2, $3, true, ") +
            kIsoNow +
            ", $4, $1) on conflict (user_id, provider) do update set "
            "connected_email = excluded.connected_email, token_saved = true, "
            "last_sync = excluded.last_sync, token_expires_at = excluded.token_expires_at, "
            "updated_at = " +
            kIsoNow,
        {user_id, provider, connected_email, t.ok() ? t.value(0, 0) : std::string{}});
    // The first statement's message is preferred: once it has failed, the second can only report
    // an aborted transaction. The rollback comes before the throw so that conn is not left inside
    // the failed transaction.
    if (!t.ok() || !c.ok()) {
      conn.exec("rollback");
      throw std::runtime_error("could not save the connection: " +
                               (t.ok() ? c.message() : t.message()));
    }
    conn.exec("commit");
    return t.value(0, 0);
  });
  co_return FunctionReply{http::status::ok,
                          {{"success", true},
                           {"stage", "verified_persisted"},
                           {"token_saved", true},
                           {"connected_email", connected_email},
                           {"token_expires_at", expires_at}}};
}

// Works on the gateway's own tables only; no request goes to the provider.
boost::asio::awaitable<FunctionReply> disconnect_email_provider(FunctionCall call) {
  if (!signed_in(call))
    co_return not_signed_in();
  // The name is not compared with the known providers. One without rows deletes nothing and still
  // succeeds, so a disconnect can be repeated.
  const std::string provider = text_field(call.body, "provider");
  const std::string user_id = call.claims->sub;
  co_await run_on(call.app.service, [&](PgConn &conn) {
    conn.exec("delete from private.email_provider_tokens where user_id = $1 and provider = $2",
              {user_id, provider});
    const PgResult r =
        conn.exec("delete from public.email_connections where user_id = $1 and provider = $2",
                  {user_id, provider});
    if (!r.ok())
      throw std::runtime_error("could not disconnect: " + r.message());
    return 0;
  });
  co_return FunctionReply{http::status::ok, {{"success", true}}};
}

boost::asio::awaitable<FunctionReply> get_email_connection_status(FunctionCall call) {
  if (!signed_in(call))
    co_return not_signed_in();
  const std::string user_id = call.claims->sub;
  // Reads only the public table, so token values do not pass through this handler. A user without
  // connections gets an empty list.
  nlohmann::json connections = co_await run_on(call.app.service, [&](PgConn &conn) {
    const PgResult r =
        conn.exec("select provider, coalesce(connected_email, ''), coalesce(token_saved, false), "
                  "coalesce(last_sync, ''), coalesce(token_expires_at, '') "
                  "from public.email_connections where user_id = $1 order by provider",
                  {user_id});
    if (!r.ok())
      throw std::runtime_error("could not read connections: " + r.message());
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < r.rows(); ++i) {
      // The query turns SQL nulls into empty text and this turns empty text into JSON null, so a
      // client sees null, not "".
      const auto or_null = [&](int col) {
        return r.value(i, col).empty() ? nlohmann::json() : nlohmann::json(r.value(i, col));
      };
      list.push_back({{"provider", r.value(i, 0)},
                      {"connected_email", or_null(1)},
                      {"token_saved", r.value(i, 2) == "t"},
                      {"last_sync", or_null(3)},
                      {"token_expires_at", or_null(4)}});
    }
    return list;
  });
  co_return FunctionReply{http::status::ok, {{"connections", std::move(connections)}}};
}

boost::asio::awaitable<FunctionReply> get_oauth_diagnostics(FunctionCall call) {
  if (!signed_in(call))
    co_return not_signed_in();
  // private.is_app_admin() takes no argument, so it has to be asked in a transaction run as the
  // caller. The facts themselves are then read through the service pool, filtered by user_id.
  const bool admin = co_await run_as(call.app.db, *call.claims, [](RequestTransaction &tx) {
    const PgResult r = tx.exec("select private.is_app_admin()");
    // PostgreSQL writes a true boolean as "t". A failed query or a missing row counts as not being
    // an administrator.
    return r.ok() && r.rows() == 1 && r.value(0, 0) == "t";
  });
  if (!admin)
    co_return function_error(http::status::forbidden, "Administrators only");
  const MailboxProviderSettings settings = MailboxProviderSettings::from(call.app.config);
  const std::string user_id = call.claims->sub;
  nlohmann::json out = co_await run_on(call.app.service, [&](PgConn &conn) {
    // The subquery u supplies one row by itself, and the left joins add nulls where a table has
    // nothing. Row 0 therefore exists even for a user who never connected; selecting from the
    // token table directly would give no rows.
    const PgResult t = conn.exec(
        "select coalesce(t.redirect_uri, ''), coalesce(t.scopes, ''), "
        "coalesce(c.token_saved, false), coalesce(c.connected_email, ''), "
        "coalesce(c.token_expires_at, ''), coalesce(t.last_error_code, ''), "
        "coalesce(t.last_error_message, '') "
        "from (select $1::text as user_id) u "
        "left join private.email_provider_tokens t on t.user_id = u.user_id and t.provider = "
        "'gmail' "
        "left join public.email_connections c on c.user_id = u.user_id and c.provider = 'gmail'",
        {user_id});
    if (!t.ok())
      throw std::runtime_error("could not read diagnostics: " + t.message());
    const auto or_null = [&](int col) {
      return t.value(0, col).empty() ? nlohmann::json() : nlohmann::json(t.value(0, col));
    };
    // Decided by the error code alone. A later successful connection sets the code to null, which
    // turns this false again.
    const bool has_error = !t.value(0, 5).empty();
    // Stored values come first; the configured redirect and kGmailScopes stand in until the token
    // row has its own. Of the client id only the last four characters are shown, and null when the
    // provider is not configured.
    return nlohmann::json{
        {"redirect_uri_token", t.value(0, 0).empty() ? nlohmann::json(settings.redirect_uri)
                                                     : nlohmann::json(t.value(0, 0))},
        {"client_id_last4",
         settings.configured() ? nlohmann::json(settings.client_id_last4()) : nlohmann::json()},
        {"scopes_requested", t.value(0, 1).empty() ? std::string(kGmailScopes) : t.value(0, 1)},
        {"token_saved", t.value(0, 2) == "t"},
        {"connected_email", or_null(3)},
        {"token_expires_at", or_null(4)},
        {"last_error", has_error},
        {"last_error_code", or_null(5)},
        {"last_error_message", or_null(6)},
        {"provider_configured", settings.configured()}};
  });
  co_return FunctionReply{http::status::ok, std::move(out)};
}

} // namespace

// With false, the route turns anonymous callers away before the handler runs; signed_in() then
// narrows the rest to users with a UUID subject.
void add_identity_oauth(FunctionRegistry &registry) {
  registry.add("start-oauth-flow", {&start_oauth_flow, false});
  // The web callback page may run in a browser where nobody is signed in: the state itself
  // is the proof, and it takes one code only.
  registry.add("deposit-oauth-code", {&deposit_oauth_code, true});
  registry.add("connect-email-provider", {&connect_email_provider, false});
  registry.add("disconnect-email-provider", {&disconnect_email_provider, false});
  registry.add("get-email-connection-status", {&get_email_connection_status, false});
  registry.add("get-oauth-diagnostics", {&get_oauth_diagnostics, false});
}

} // namespace quelvar::gateway::functions
