// Delivery of one e-mail: recorded in public.email_outbox first, then, when SMTP is configured,
// sent and the row marked sent (or given the delivery error). Without SMTP the row waits there.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"
#include "email_message.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quelvar::gateway::functions {

struct EmailDelivery {
  std::string id;    // the outbox row
  bool queued;       // true: no SMTP configured, the message waits in the outbox
  std::string error; // the SMTP failure, "" when delivered or queued
};

// `kind` names the sender in the outbox (the function's name); `sender_id` the account that sent
// it, "" for mails of the system itself.
boost::asio::awaitable<EmailDelivery> deliver_email(AppContext &app, const EmailMessage &message,
                                                    std::string kind, std::string sender_id = {});

} // namespace quelvar::gateway::functions
