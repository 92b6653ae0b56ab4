// An e-mail as the send-email function accepts it. Addresses and the subject end up in mail
// headers, so they are checked for anything that could add a header or a recipient.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::functions {

inline constexpr std::size_t kMaxSubjectBytes = 998;       // one header line
inline constexpr std::size_t kMaxEmailBodyBytes = 2 << 20; // 2 MiB of text or HTML

// A file carried by the message itself (not a link).
struct EmailAttachment {
  std::string filename;     // no line breaks or quotes
  std::string content_type; // e.g. application/pdf
  std::string bytes;
};

struct EmailMessage {
  std::string to;              // one address, checked by valid_email_address
  std::string subject;         // no line breaks
  std::string text;            // plain-text body ("" when only HTML was given)
  std::string html;            // HTML body as the caller built it ("" when only text was given)
  std::string from_name;       // optional display name of the sender, no line breaks or quotes
  std::vector<std::string> cc; // further addresses, each valid_email_address
  std::vector<EmailAttachment> attachments; // files sent with the message
};

// A single plain address: local@domain, no spaces, controls, quotes, angle brackets, commas
// or semicolons; at most 254 bytes.
bool valid_email_address(std::string_view address);

// The message in a send-email body {to, subject, body, html, from_name}, or the reason it is
// refused.
std::optional<EmailMessage> parse_email_request(const nlohmann::json &body, std::string &error);

} // namespace quelvar::gateway::functions
