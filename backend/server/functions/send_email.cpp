// send-email {to, subject, body, html, from_name?}: every message is recorded in
// public.email_outbox first; with SMTP configured it is then delivered and the row marked
// sent (or given the delivery error), without SMTP the row waits there.
#include "builtin_functions.hpp"
#include "email_delivery.hpp"
#include "email_message.hpp"

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> send_email(FunctionCall &call) {
  std::string error;
  const auto message = parse_email_request(call.body, error);
  if (!message)
    co_return function_error(http::status::bad_request, error);
  const EmailDelivery sent = co_await deliver_email(call.app, *message, "send-email");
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
