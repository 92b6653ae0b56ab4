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
// The administrators' inbox when no address is configured (the contact page's own default).
inline constexpr std::string_view kDefaultSupportAddress = "support@quelvar.local";
// The display name of every mail a signed-in account sends: the system's, never the caller's.
inline constexpr std::string_view kSystemSenderName = "Quelvar Suite";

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
  std::string reply_to;        // "" or one address, checked by valid_email_address
  std::vector<std::string> cc; // further addresses, each valid_email_address
  std::vector<EmailAttachment> attachments; // files sent with the message
};

// A single plain address: local@domain, no spaces, controls, quotes, angle brackets, commas
// or semicolons; at most 254 bytes.
bool valid_email_address(std::string_view address);

// The display name of a From header, ready to stand before "<address>": plain ASCII as a quoted
// string with its backslashes and quotes escaped, anything else as one RFC 2047 encoded word
// (which a quoted string would not decode). "" for an empty name.
std::string mail_display_name(std::string_view name);

// Outside text (a venue's name) as it may appear in a system mail: one line of at most 80
// characters between quotation marks, without controls or the characters that make mail
// readers see markup, addresses or links ("<>/:@\"`\\[]()") or invisible format characters
// (bidi overrides such as U+202E, zero-width characters, C1 controls), a dot inside a word and
// every wide full stop (U+3002, U+FF0E, U+FF61) shown as a dot leader (U+2024). "" when nothing
// is left.
std::string mail_safe_phrase(std::string_view text);

// A caller's HTML as a mail may carry it: the tags of plain formatting (paragraphs, breaks,
// emphasis, headings, lists, quotes, tables, code) without any attribute, and links whose
// address is http(s) or mailto (href only). Scripts, styles, forms and their fields, frames,
// embedded objects, images and every other tag go (script, style, frame and field contents
// with them), comments too, so nothing runs and nothing is loaded from elsewhere when the mail
// is opened. Text is kept as written; a "<" or ">" that starts no tag is escaped.
std::string safe_mail_html(std::string_view html);

// Makes `message` name the account that sends it: the system's display name, the account's
// confirmed address as Reply-To, the HTML reduced by safe_mail_html, and a closing line naming
// the account (its name as a mail_safe_phrase, and its address) in the text and the HTML.
void sign_as_sender(EmailMessage &message, std::string_view sender_name,
                    std::string_view sender_email);

// The message in a send-email body {to, subject, body, html, from_name}, or the reason it is
// refused.
std::optional<EmailMessage> parse_email_request(const nlohmann::json &body, std::string &error);

} // namespace quelvar::gateway::functions
