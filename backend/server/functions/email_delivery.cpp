/*
 * Writes the mail to the outbox, passes it to SMTP when that is set up, and records the outcome in
 * a second database step. The row id returned by the insert ties the two steps together, so the
 * insert has to come first. A failed insert throws and nothing is sent, while an SMTP failure
 * comes back as text in the result.
 */
#include "email_delivery.hpp"
#include "../core/request_transaction.hpp"
#include "smtp_sender.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

boost::asio::awaitable<EmailDelivery> deliver_email(AppContext &app, const EmailMessage &message,
                                                    std::string kind, std::string sender_id) {
  // Copies and attached files are listed beside the message (names only, not the bytes).
  std::string cc, names;
  for (const std::string &address : message.cc)
    cc += (cc.empty() ? "" : ", ") + address;
  for (const EmailAttachment &file : message.attachments)
    names += (names.empty() ? "" : "\n") + file.filename;
  const std::string id = co_await run_on(app.service, [&](PgConn &conn) {
    const PgResult r = conn.exec(
        "insert into public.email_outbox (to_address, subject, html, body_text, kind, "
        "cc_addresses, attachment_names, sender_id, reply_to) "
        "values ($1, $2, $3, $4, $5, $6, $7, $8::uuid, $9) returning id",
        {message.to, message.subject, message.html.empty() ? PgParam{} : PgParam{message.html},
         message.text.empty() ? PgParam{} : PgParam{message.text}, kind,
         cc.empty() ? PgParam{} : PgParam{cc}, names.empty() ? PgParam{} : PgParam{names},
         sender_id.empty() ? PgParam{} : PgParam{sender_id},
         message.reply_to.empty() ? PgParam{} : PgParam{message.reply_to}});
    if (!r.ok())
      throw std::runtime_error("outbox insert failed: " + r.message());
    return r.value(0, 0);
  });

  const Config &config = app.config;
  const SmtpSettings smtp{config.get("SMTP_URL"), config.get("SMTP_USER"),
                          config.get("SMTP_PASSWORD"), config.get("SMTP_FROM")};
  // Either setting missing is enough to leave the row waiting.
  if (smtp.url.empty() || smtp.from.empty())
    co_return EmailDelivery{id, true, ""};
  const std::string delivery = co_await app.outside.run([&] { return send_smtp(smtp, message); });
  co_await run_on(app.service, [&](PgConn &conn) {
    // Statement and parameters switch on the same condition, since only the error form uses $2.
    conn.exec(delivery.empty() ? "update public.email_outbox set sent_at = now() where id = $1"
                               : "update public.email_outbox set error = $2 where id = $1",
              delivery.empty() ? std::vector<PgParam>{id} : std::vector<PgParam>{id, delivery});
    return 0;
  });
  co_return EmailDelivery{id, false, delivery};
}

} // namespace quelvar::gateway::functions
