// The user's connected mailbox as the advance conversations use it: the connection with a usable
// access token (refreshed through the provider's token endpoint when due), and the provider's
// calls to send a message and to read a thread (the Gmail API; its base address is the setting
// GMAIL_API_URL, so a test points it at a stand-in).
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace quelvar::gateway::functions {

struct ConnectedMailbox {
  std::string user_id, provider, address, access_token;
};

// Why no mailbox can be used; `reason` is one the conversation panel knows ("no_connection",
// "access_token_null_in_view", "connection_query_error") or "token_refresh_failed".
struct MailboxRefusal {
  std::string reason, error;
};

// The user's first connection with a saved token, its access token refreshed when it expires
// within a minute.
boost::asio::awaitable<std::variant<ConnectedMailbox, MailboxRefusal>>
connected_mailbox(AppContext &app, const std::string &user_id);

struct ProviderCall {
  nlohmann::json body; // the provider's JSON answer when `error` is ""
  std::string error;   // why the call failed
};

// Sends an RFC 5322 message (`raw`) from the mailbox, into `provider_thread_id` when not "".
// The answer's body carries the provider's message `id` and `threadId`.
boost::asio::awaitable<ProviderCall> mailbox_send(AppContext &app, const ConnectedMailbox &box,
                                                  const std::string &raw,
                                                  const std::string &provider_thread_id);

// Reads one provider thread with its messages in full.
boost::asio::awaitable<ProviderCall> mailbox_thread(AppContext &app, const ConnectedMailbox &box,
                                                    const std::string &provider_thread_id);

} // namespace quelvar::gateway::functions
