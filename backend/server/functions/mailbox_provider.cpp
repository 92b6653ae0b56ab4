/*
 * Picks a user's mailbox from the database, renews its access token over HTTP when that is due,
 * and sends mail or reads a thread with it. Callers run connected_mailbox first and hand its box
 * to mailbox_send or mailbox_thread, which use the token as it is and do not renew it. The
 * blocking HTTP calls go through call_provider on app.outside, so the coroutine is suspended
 * meanwhile. Provider failures come back as text in ProviderCall::error, or as a MailboxRefusal
 * during renewal.
 */
#include "mailbox_provider.hpp"

#include "../core/http_client.hpp"
#include "../core/jwt.hpp"
#include "../core/pg.hpp"
#include "../core/request_transaction.hpp"
#include "../core/text.hpp"
#include "identity_oauth_rules.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

constexpr long kMailboxTimeoutSeconds = 30;

std::string api_base(const Config &config) {
  std::string base = config.get("GMAIL_API_URL", "https://gmail.googleapis.com/gmail/v1");
  // Request paths are appended with their own leading slash, so a base ending in "v1//" is cut to
  // "v1" to avoid doubled slashes.
  while (base.ends_with('/'))
    base.pop_back();
  return base;
}

// One call to the provider; blocking, run on the outside pool.
ProviderCall call_provider(OutgoingRequest request) {
  request.timeout_seconds = kMailboxTimeoutSeconds;
  request.headers.push_back("Accept: application/json");
  const OutgoingAnswer answer = send_request(request);
  if (!answer.arrived())
    return {{}, "mailbox provider unreachable: " + answer.failure};
  // Parsing with exceptions off turns a non-JSON answer into a discarded value. The status is
  // checked first, so an HTML error page with status 502 is still reported as "answered 502", and
  // only a successful answer can end as "not understood".
  nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  if (!answer.success()) {
    std::string why;
    if (body.is_object() && body.contains("error")) {
      // OAuth token endpoints give "error" as a string, the Gmail API as an object with a
      // "message"; any other shape leaves only the status in the text.
      const auto &e = body["error"];
      why = e.is_string() ? e.get<std::string>()
            : e.is_object() && e.contains("message") && e["message"].is_string()
                ? e["message"].get<std::string>()
                : std::string();
    }
    return {{},
            "mailbox provider answered " + std::to_string(answer.status) +
                (why.empty() ? "" : ": " + why)};
  }
  if (body.is_discarded())
    return {{}, "the mailbox provider's answer was not understood"};
  return {std::move(body), ""};
}

} // namespace

boost::asio::awaitable<std::variant<ConnectedMailbox, MailboxRefusal>>
connected_mailbox(AppContext &app, const std::string &user_id) {
  struct Row {
    bool found = false, query_failed = false, due = true;
    std::string provider, address, access, refresh, error;
  };
  const Row row = co_await run_on(app.service, [&](PgConn &conn) {
    // The left join keeps a connection that has no token row: its tokens read as "" and, with no
    // expiry known, it counts as due. With several connections, the first provider in sort order
    // wins.
    const PgResult r = conn.exec(
        "select c.provider, coalesce(c.connected_email, ''), coalesce(t.access_token, ''), "
        "coalesce(t.refresh_token, ''), "
        "coalesce(t.token_expires_at < now() + interval '60 seconds', true) "
        "from public.email_connections c left join private.email_provider_tokens t "
        "on t.user_id = c.user_id and t.provider = c.provider "
        "where c.user_id = $1 and c.token_saved is true order by c.provider limit 1",
        {user_id});
    Row out;
    if (!r.ok()) {
      out.query_failed = true;
      out.error = r.message();
    } else if (r.rows() == 1) {
      // Filled by position, so the values must follow Row's declaration order; column 4 is the due
      // flag, which PostgreSQL writes as "t" or "f".
      out = {true,          false,         r.value(0, 4) == "t", r.value(0, 0),
             r.value(0, 1), r.value(0, 2), r.value(0, 3),        ""};
    }
    return out;
  });
  // Checked before `found`, which is false here too; otherwise a database failure would be
  // reported as a missing connection.
  if (row.query_failed)
    co_return MailboxRefusal{"connection_query_error", row.error};
  if (!row.found)
    co_return MailboxRefusal{"no_connection",
                             "Email not connected: connect your mailbox in Profile settings."};
  ConnectedMailbox box{user_id, row.provider, row.address, row.access};
  // A token with 90 seconds left is returned here; one with 45 seconds left goes on to renewal.
  if (!row.due && !box.access_token.empty())
    co_return box;
  if (row.refresh.empty()) {
    if (box.access_token.empty())
      co_return MailboxRefusal{"access_token_null_in_view",
                               "The mailbox's access token is not readable"};
    co_return box; // no way to renew it: the provider decides
  }

  // Renew the access token with the refresh token the connection saved.
  const MailboxProviderSettings settings = MailboxProviderSettings::from(app.config);
  if (!settings.configured())
    co_return MailboxRefusal{"token_refresh_failed", kMailboxNotConfigured};
  OutgoingRequest renew;
  renew.url = settings.token_url;
  renew.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  // The values are form-encoded because a raw "&", "+" or "=" inside a token or secret would
  // change how the body is split and read.
  renew.body = "grant_type=refresh_token&refresh_token=" + form_encode_value(row.refresh) +
               "&client_id=" + form_encode_value(settings.client_id) +
               "&client_secret=" + form_encode_value(settings.client_secret);
  const ProviderCall answer = co_await app.outside.run([&] { return call_provider(renew); });
  std::string failure = answer.error;
  std::optional<ProviderTokens> tokens;
  // A failed call leaves `tokens` empty as an unreadable answer does, so the one check below
  // covers both, with the cause in `failure`.
  if (failure.empty())
    tokens = read_token_answer(answer.body, failure);
  if (!tokens)
    co_return MailboxRefusal{"token_refresh_failed",
                             "The mailbox connection could not be renewed (" + failure +
                                 "); reconnect it in Profile settings."};
  const std::string expires_in = std::to_string(tokens->expires_in);
  co_await run_on(app.service, [&](PgConn &conn) {
    // The lifetime is sent as text and cast in SQL, so the new expiry is counted from the
    // database's clock, the same one the due check uses.
    conn.exec("update private.email_provider_tokens set access_token = $3, "
              "token_expires_at = now() + make_interval(secs => $4::int), updated_at = now() "
              "where user_id = $1 and provider = $2",
              {user_id, box.provider, tokens->access_token, expires_in});
    conn.exec("update public.email_connections set token_expires_at = to_char((now() + "
              "make_interval(secs => $3::int)) at time zone 'utc', "
              "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') where user_id = $1 and provider = $2",
              {user_id, box.provider, expires_in});
    return 0;
  });
  // The box was filled before the renewal and still holds the old token.
  box.access_token = tokens->access_token;
  co_return box;
}

boost::asio::awaitable<ProviderCall> mailbox_send(AppContext &app, const ConnectedMailbox &box,
                                                  const std::string &raw,
                                                  const std::string &provider_thread_id) {
  // The Gmail API takes the whole message as base64url text in "raw".
  nlohmann::json body{{"raw", base64url_encode(raw)}};
  if (!provider_thread_id.empty())
    body["threadId"] = provider_thread_id;
  OutgoingRequest request;
  request.url = api_base(app.config) + "/users/me/messages/send";
  request.headers = {"Authorization: Bearer " + box.access_token, "Content-Type: application/json"};
  request.body = body.dump();
  // Awaited into a local first: GCC 12 mishandles non-trivial values awaited in a co_return.
  const ProviderCall answer = co_await app.outside.run([&] { return call_provider(request); });
  co_return answer;
}

boost::asio::awaitable<ProviderCall> mailbox_thread(AppContext &app, const ConnectedMailbox &box,
                                                    const std::string &provider_thread_id) {
  OutgoingRequest request;
  request.url = api_base(app.config) + "/users/me/threads/" + percent_encode(provider_thread_id) +
                "?format=full";
  request.headers = {"Authorization: Bearer " + box.access_token};
  // Awaited into a local first: GCC 12 mishandles non-trivial values awaited in a co_return.
  const ProviderCall answer = co_await app.outside.run([&] { return call_provider(request); });
  co_return answer;
}

} // namespace quelvar::gateway::functions
