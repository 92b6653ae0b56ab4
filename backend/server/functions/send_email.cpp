// send-email {to, subject, body, html, from_name?}: every message is recorded in
// public.email_outbox first; with SMTP configured it is then delivered and the row marked
// sent (or given the delivery error), without SMTP the row waits there.
//
// It carries only the mails the app itself sends, to the addresses their features name, a
// limited number an hour per account and per recipient: the database decides
// (private.authorize_send_email), so a signed-in account cannot use the backend as a relay to
// any address. A mail an account sends names it (Reply-To and a closing line) under the
// system's display name, with its HTML reduced to formatting and links.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"
#include "email_delivery.hpp"
#include "email_message.hpp"

namespace quelvar::gateway::functions {

namespace {

// The administrators' inbox as the contact page addresses it: the configured notification or
// support address, else the page's own default.
std::string admin_inboxes(const Config &config) {
  std::string out;
  for (const char *key : {"ADMIN_NOTIFICATION_EMAIL", "SUPPORT_EMAIL"})
    if (const std::string address = config.get(key); !address.empty())
      out += (out.empty() ? "" : ",") + address;
  return out.empty() ? std::string(kDefaultSupportAddress) : out;
}

boost::asio::awaitable<FunctionReply> send_email(FunctionCall &call) {
  std::string error;
  const auto message = parse_email_request(call.body, error);
  if (!message)
    co_return function_error(http::status::bad_request, error);
  std::string sender;
  EmailMessage mail = *message;
  if (call.claims->is_user()) {
    const std::string sql =
        "select private.authorize_send_email($1, $2, regexp_split_to_array($3, ','))";
    const std::vector<PgParam> params{message->to, message->text + "\n" + message->html,
                                      admin_inboxes(call.app.config)};
    const FunctionReply allowed = co_await json_call_as_caller(call, sql, params);
    if (allowed.status != http::status::ok)
      co_return allowed;
    sender = call.claims->sub;
    // The account is named as the mail's sender; the display name stays the system's.
    sign_as_sender(mail, body_text(allowed.body, "sender_name").value_or(""),
                   body_text(allowed.body, "sender_email").value_or(""));
  }
  const EmailDelivery sent = co_await deliver_email(call.app, mail, "send-email", sender);
  if (sent.queued)
    co_return FunctionReply{http::status::ok,
                            {{"success", true}, {"queued", true}, {"id", sent.id}}};
  if (!sent.error.empty())
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + sent.error);
  co_return FunctionReply{http::status::ok, {{"success", true}, {"id", sent.id}}};
}

} // namespace

void add_send_email(FunctionRegistry &registry) {
  registry.add("send-email", {&send_email, false});
}

} // namespace quelvar::gateway::functions
