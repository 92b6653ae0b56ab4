// send-venue-submission-verification {submission_id}: mails the confirmation link of a public
// venue submission. Open to signed-out callers, so it trusts nothing but the id: the address,
// the kind and the venue's name come from the stored submission, and the database issues the
// token only once per submission (a second call finds nothing to send).
#include "../auth/secrets.hpp"
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "email_delivery.hpp"
#include "email_message.hpp"

#include <optional>
#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

struct IssuedToken {
  std::string email, kind, venue_name;
};

std::string text_of(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

boost::asio::awaitable<FunctionReply> send_verification(FunctionCall &call) {
  std::string id = text_of(call.body, "submission_id");
  if (id.empty())
    id = text_of(call.body, "id");
  if (id.empty() || id.size() > 64)
    co_return function_error(http::status::bad_request, "submission_id is required");

  const std::string token = random_token(32);
  const std::optional<IssuedToken> issued =
      co_await run_on(call.app.service, [&](PgConn &conn) -> std::optional<IssuedToken> {
        const PgResult r = conn.exec("select submitter_email, kind, coalesce(venue_name, '') "
                                     "from private.issue_venue_submission_token($1, $2)",
                                     {id, token});
        if (!r.ok())
          throw std::runtime_error("issuing the confirmation token failed: " + r.message());
        if (r.rows() == 0)
          return std::nullopt;
        return IssuedToken{r.value(0, 0), r.value(0, 1), r.value(0, 2)};
      });
  if (!issued) {
    // Past the directory's hourly cap a submission goes to the moderators without any mail.
    const bool held = co_await run_on(call.app.service, [&](PgConn &conn) {
      const PgResult r = conn.exec("select 1 from private.venue_submissions "
                                   "where id = $1 and held_for_review",
                                   {id});
      return r.ok() && r.rows() == 1;
    });
    if (held)
      co_return FunctionReply{http::status::ok,
                              {{"success", true}, {"queued", false}, {"held_for_review", true}}};
    co_return function_error(http::status::not_found,
                             "not_found: no submission waits for its confirmation email");
  }
  if (!valid_email_address(issued->email))
    co_return function_error(http::status::bad_request, "The submission's address is not valid");

  const std::string link = call.app.config.site_url + "/venues/verify?token=" + token;
  // The venue's name is the only text of the submitter's that goes into the mail.
  const std::string name = mail_safe_phrase(issued->venue_name);
  const std::string what =
      issued->kind == "edit_proposal"
          ? "your suggested changes to " + (name.empty() ? std::string("a venue") : name)
          : "the new venue " + (name.empty() ? std::string("you proposed") : name);
  EmailMessage message;
  message.to = issued->email;
  message.subject = "Confirm your Quelvar Suite venue submission";
  message.text = "Thanks for contributing to the Quelvar Suite venue directory.\n\n"
                 "Please confirm " +
                 what + " by opening this link:\n" + link +
                 "\n\nThe link works once and expires in 7 days. A moderator reviews the "
                 "submission after you confirm it. If you did not submit anything, ignore this "
                 "email.\n\n---\nQuelvar Tours Team";
  const EmailDelivery sent =
      co_await deliver_email(call.app, message, "send-venue-submission-verification");
  if (!sent.error.empty())
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + sent.error);
  co_return FunctionReply{http::status::ok, {{"success", true}, {"queued", sent.queued}}};
}

} // namespace

void add_send_venue_submission_verification(FunctionRegistry &registry) {
  registry.add("send-venue-submission-verification", {&send_verification, true});
}

} // namespace quelvar::gateway::functions
