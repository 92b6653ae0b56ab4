// A connected mailbox's mail in the provider's shapes (the Gmail API): the message text its send
// call takes, and the messages its thread read gives back. No I/O here.
#pragma once

#include "email_message.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::functions {

// The mailbox a message is sent from.
struct MailboxSender {
  std::string address; // the connected address
  std::string name;    // display name, may be ""
};

// An RFC 5322 message: From the mailbox, To, Cc, Subject (an encoded word when not ASCII), a
// reply's In-Reply-To and References when `in_reply_to` is given, then the HTML body and every
// attached file as base64 parts separated by `boundary`. Header values carry no line breaks.
std::string mailbox_raw_message(const MailboxSender &from, const EmailMessage &message,
                                std::string_view in_reply_to, std::string_view boundary);

// One message of a provider thread, as read back.
struct MailboxMessage {
  std::string id;                  // the provider's message id
  std::string from;                // the sender's bare address, lower-cased
  std::vector<std::string> to, cc; // bare addresses, lower-cased
  std::string subject;
  std::string message_id; // the Message-ID header, for threading a reply
  std::string text;       // the plain-text body (the HTML part without tags when none)
  long long sent_ms = 0;  // the provider's internalDate
};

// The messages of a thread answer ({messages: [{id, internalDate, payload}]}), oldest first;
// entries without an id are skipped.
std::vector<MailboxMessage> read_mailbox_thread(const nlohmann::json &thread);

// The bare addresses of an address header ("Ana <A@x.io>, b@y.io" → a@x.io, b@y.io).
std::vector<std::string> header_addresses(std::string_view header);

} // namespace quelvar::gateway::functions
