/*
 * Builds an outgoing e-mail as raw MIME text, and reads the JSON of a mail thread into messages
 * ordered by time. On the way out, mailbox_raw_message strips line breaks from names, addresses
 * and subject and writes the bodies as base64. On the way in, read_mailbox_thread takes addresses
 * and ids from the headers, then searches the part tree for text to decode. JSON fields that are
 * absent or of another type read as empty.
 */
#include "mailbox_mail.hpp"

#include "../core/jwt.hpp"
#include "../core/text.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace quelvar::gateway::functions {

namespace {

// A line break inside a value would end its header and begin another. Here "a\r\nBcc: b" becomes
// "aBcc: b" and stays within one header.
std::string one_line(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != '\r' && c != '\n')
      out.push_back(c);
  return out;
}

bool ascii_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text beyond ASCII becomes a MIME encoded word and is taken to be UTF-8 already: "é" gives
// "=?UTF-8?B?w6k=?=".
std::string header_words(std::string_view s) {
  const std::string line = one_line(s);
  return ascii_only(line) ? line : "=?UTF-8?B?" + base64_encode(line) + "?=";
}

// Base64 in lines of 76 characters, as MIME bodies are written.
std::string base64_lines(std::string_view bytes) {
  const std::string flat = base64_encode(bytes);
  std::string out;
  // The last line gets its CRLF too, so the boundary appended after it starts a line of its own.
  // 60 bytes make 80 characters, written as lines of 76 and 4.
  for (std::size_t i = 0; i < flat.size(); i += 76)
    out += flat.substr(i, 76) + "\r\n";
  return out;
}

std::string text_of(const nlohmann::json &j, const char *key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Header names are compared without regard to case, so "Message-Id" answers for "Message-ID". The
// first match wins.
std::string header_of(const nlohmann::json &payload, std::string_view name) {
  const auto headers = payload.find("headers");
  if (headers == payload.end() || !headers->is_array())
    return {};
  for (const auto &h : *headers)
    if (h.is_object() && lower_ascii(text_of(h, "name")) == lower_ascii(name))
      return text_of(h, "value");
  return {};
}

std::string decode_body(const nlohmann::json &part) {
  const auto body = part.find("body");
  if (body == part.end() || !body->is_object())
    return {};
  std::string data = text_of(*body, "data");
  // Padding is dropped so that padded and unpadded data reach the decoder alike.
  data.erase(std::remove(data.begin(), data.end(), '='), data.end());
  std::string out;
  return base64url_decode(data, out) ? out : std::string();
}

// The first part of `type` in the payload's tree, depth first.
const nlohmann::json *find_part(const nlohmann::json &part, std::string_view type) {
  // Only the part's side is lowered, so `type` must be given in lower case. The result points into
  // the payload and is valid only as long as that lives.
  if (lower_ascii(text_of(part, "mimeType")) == type)
    return &part;
  const auto parts = part.find("parts");
  if (parts != part.end() && parts->is_array())
    for (const auto &p : *parts)
      if (p.is_object())
        if (const auto *found = find_part(p, type))
          return found;
  return nullptr;
}

std::string html_to_text(const std::string &html) {
  static const std::regex breaks(R"(<\s*(br\s*/?|/p|/div|/li)\s*>)", std::regex::icase);
  static const std::regex tags("<[^>]*>");
  // Line-ending tags must become newlines before the other tags go: "<p>a</p><p>b</p>" gives
  // "a\nb\n".
  std::string text = std::regex_replace(html, breaks, "\n");
  text = std::regex_replace(text, tags, "");
  // "&amp;" comes last so that "&amp;lt;" ends as the literal "&lt;" and not as "<".
  for (const auto &[entity, ch] :
       {std::pair{"&nbsp;", " "}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
        std::pair{"&quot;", "\""}, std::pair{"&#39;", "'"}, std::pair{"&amp;", "&"}}) {
    // The search resumes after the character just written, so "&amp;amp;" is decoded once, to
    // "&amp;".
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + std::string_view(ch).size()))
      text.replace(at, std::string_view(entity).size(), ch);
  }
  return text;
}

std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Blank text has to return here, since substr would throw on npos.
  if (first == std::string::npos)
    return {};
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s.substr(first);
}

} // namespace

// `boundary` is written as given, so it must hold no quotes or line breaks. Base64 has no '-', so
// no body line can pass for a delimiter.
std::string mailbox_raw_message(const MailboxSender &from, const EmailMessage &message,
                                std::string_view in_reply_to, std::string_view boundary) {
  const std::string name = mail_display_name(one_line(from.name));
  std::string out = "From: " + (name.empty() ? std::string() : name + " ") + "<" +
                    one_line(from.address) + ">\r\n";
  out += "To: <" + one_line(message.to) + ">\r\n";
  if (!message.cc.empty()) {
    std::string cc;
    for (const std::string &a : message.cc)
      cc += (cc.empty() ? "<" : ", <") + one_line(a) + ">";
    out += "Cc: " + cc + "\r\n";
  }
  out += "Subject: " + header_words(message.subject) + "\r\n";
  if (!in_reply_to.empty()) {
    const std::string ref = one_line(in_reply_to);
    // `in_reply_to` is written with whatever angle brackets it has, which is how
    // read_mailbox_thread keeps message_id. References names that one message, not the earlier
    // chain.
    out += "In-Reply-To: " + ref + "\r\nReferences: " + ref + "\r\n";
  }
  const std::string b(boundary);
  out += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
  out += "--" + b + "\r\nContent-Type: text/html; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(message.html);
  for (const EmailAttachment &file : message.attachments) {
    const std::string filename = one_line(file.filename);
    out += "--" + b + "\r\nContent-Type: " + one_line(file.content_type) + "; name=\"" + filename +
           "\"\r\nContent-Disposition: attachment; filename=\"" + filename +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64_lines(file.bytes);
  }
  // The trailing "--" marks the end of the whole multipart, unlike the delimiters before each
  // part.
  out += "--" + b + "--\r\n";
  return out;
}

std::vector<std::string> header_addresses(std::string_view header) {
  static const std::regex address(R"([^\s<>,;"]+@[^\s<>,;"]+)");
  std::vector<std::string> out;
  // The regex iterators point into this copy, so it must outlive the loop. "Ann <A@X>, b@y" yields
  // "a@x" and "b@y"; order and duplicates are kept.
  const std::string text(header);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), address);
       it != std::sregex_iterator(); ++it)
    out.push_back(lower_ascii(it->str()));
  return out;
}

std::vector<MailboxMessage> read_mailbox_thread(const nlohmann::json &thread) {
  std::vector<MailboxMessage> out;
  const auto messages = thread.is_object() ? thread.find("messages") : thread.end();
  if (!thread.is_object() || messages == thread.end() || !messages->is_array())
    return out;
  for (const auto &m : *messages) {
    if (!m.is_object() || text_of(m, "id").empty())
      continue;
    MailboxMessage msg;
    msg.id = text_of(m, "id");
    const std::string date = text_of(m, "internalDate");
    // Digits only, and at most 17 of them, always fit a long long, so stoll cannot throw.
    // Otherwise sent_ms keeps its initial value.
    if (!date.empty() &&
        std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        date.size() < 18)
      msg.sent_ms = std::stoll(date);
    // The empty object lets the lookups below come up empty, so a message without a payload is
    // still listed.
    const nlohmann::json payload =
        m.contains("payload") && m["payload"].is_object() ? m["payload"] : nlohmann::json::object();
    const auto from = header_addresses(header_of(payload, "From"));
    msg.from = from.empty() ? std::string() : from.front();
    msg.to = header_addresses(header_of(payload, "To"));
    msg.cc = header_addresses(header_of(payload, "Cc"));
    msg.subject = header_of(payload, "Subject");
    msg.message_id = trimmed(header_of(payload, "Message-ID"));
    // HTML is used only when the tree has no text/plain part at all; a plain part that decodes to
    // nothing still wins.
    if (const auto *plain = find_part(payload, "text/plain"))
      msg.text = decode_body(*plain);
    else if (const auto *html = find_part(payload, "text/html"))
      msg.text = html_to_text(decode_body(*html));
    msg.text = trimmed(msg.text);
    out.push_back(std::move(msg));
  }
  // A stable sort keeps messages with equal times in the order the thread listed them.
  std::stable_sort(out.begin(), out.end(), [](const MailboxMessage &a, const MailboxMessage &b) {
    return a.sent_ms < b.sent_ms;
  });
  return out;
}

} // namespace quelvar::gateway::functions
