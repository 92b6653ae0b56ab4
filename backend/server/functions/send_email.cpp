// send-email {to, subject, body, html, from_name?}: every message is recorded in
// public.email_outbox first; with SMTP configured it is then delivered and the row marked
// sent (or given the delivery error), without SMTP the row waits there.
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "email_message.hpp"
#include "smtp_sender.hpp"

#include "../core/run_blocking.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> send_email(FunctionCall &call) {
  std::string error;
  const auto message = parse_email_request(call.body, error);
  if (!message)
    co_return function_error(http::status::bad_request, error);

  const std::string id = co_await run_on(call.app.admin, [&, &m = *message](PgConn &conn) {
    const PgResult r =
        conn.exec("insert into public.email_outbox (to_address, subject, html, body_text, kind) "
                  "values ($1, $2, $3, $4, 'send-email') returning id",
                  {m.to, m.subject, m.html.empty() ? PgParam{} : PgParam{m.html},
                   m.text.empty() ? PgParam{} : PgParam{m.text}});
    if (!r.ok())
      throw std::runtime_error("outbox insert failed: " + r.message());
    return r.value(0, 0);
  });

  const Config &config = call.app.config;
  const SmtpSettings smtp{config.get("SMTP_URL"), config.get("SMTP_USER"),
                          config.get("SMTP_PASSWORD"), config.get("SMTP_FROM")};
  if (smtp.url.empty() || smtp.from.empty()) {
    co_return FunctionReply{http::status::ok, {{"success", true}, {"queued", true}, {"id", id}}};
  }
  const std::string delivery =
      co_await run_blocking(call.app.admin.workers(), [&] { return send_smtp(smtp, *message); });
  co_await run_on(call.app.admin, [&](PgConn &conn) {
    conn.exec(delivery.empty() ? "update public.email_outbox set sent_at = now() where id = $1"
                               : "update public.email_outbox set error = $2 where id = $1",
              delivery.empty() ? std::vector<PgParam>{id} : std::vector<PgParam>{id, delivery});
    return 0;
  });
  if (!delivery.empty()) {
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + delivery);
  }
  co_return FunctionReply{http::status::ok, {{"success", true}, {"id", id}}};
}

} // namespace

void add_send_email(FunctionRegistry &registry) {
  registry.add("send-email", {&send_email, false});
}

} // namespace quelvar::gateway::functions
