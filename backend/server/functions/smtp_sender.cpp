#include "smtp_sender.hpp"

#include "../core/jwt.hpp"

// libcurl is optional at build time: without it a configured SMTP server gets a clear refusal
// and the message stays in the outbox.
#ifdef QUELVAR_HAVE_CURL
#include "../core/curl_handles.hpp"
#endif

#include <memory>

namespace quelvar::gateway::functions {

#ifdef QUELVAR_HAVE_CURL
namespace {

struct MimeDeleter {
  void operator()(curl_mime *m) const noexcept { curl_mime_free(m); }
};

bool ascii_only(const std::string &s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

// A header value as RFC 2047 encoded-word when it is not plain ASCII.
std::string header_text(const std::string &s) {
  return ascii_only(s) ? s : "=?UTF-8?B?" + base64_encode(s) + "?=";
}

} // namespace

std::string send_smtp(const SmtpSettings &settings, const EmailMessage &message) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    return "curl init failed";
  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, settings.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (!settings.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  }
  const std::string from = "<" + settings.from + ">";
  const std::string to = "<" + message.to + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_slist *recipients = curl_slist_append(nullptr, to.c_str());
  std::string cc_header;
  for (const std::string &address : message.cc) {
    recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
    cc_header += (cc_header.empty() ? "Cc: <" : ", <") + address + ">";
  }
  std::unique_ptr<curl_slist, SlistDeleter> rcpt(recipients);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

  const std::string name = mail_display_name(message.from_name);
  const std::string from_header = "From: " + (name.empty() ? std::string{} : name + " ") + from;
  curl_slist *headers = nullptr;
  headers = curl_slist_append(headers, from_header.c_str());
  headers = curl_slist_append(headers, ("To: " + to).c_str());
  if (!cc_header.empty())
    headers = curl_slist_append(headers, cc_header.c_str());
  if (!message.reply_to.empty())
    headers = curl_slist_append(headers, ("Reply-To: <" + message.reply_to + ">").c_str());
  headers = curl_slist_append(headers, ("Subject: " + header_text(message.subject)).c_str());
  std::unique_ptr<curl_slist, SlistDeleter> header_list(headers);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  curl_mime *alternative = curl_mime_init(c);
  if (!message.text.empty()) {
    curl_mimepart *part = curl_mime_addpart(alternative);
    curl_mime_data(part, message.text.data(), message.text.size());
    curl_mime_type(part, "text/plain; charset=utf-8");
  }
  if (!message.html.empty()) {
    curl_mimepart *part = curl_mime_addpart(alternative);
    curl_mime_data(part, message.html.data(), message.html.size());
    curl_mime_type(part, "text/html; charset=utf-8");
  }
  curl_mimepart *body = curl_mime_addpart(mime.get());
  curl_mime_subparts(body, alternative); // `mime` owns `alternative` from here on
  curl_mime_type(body, "multipart/alternative");
  for (const EmailAttachment &file : message.attachments) {
    curl_mimepart *part = curl_mime_addpart(mime.get());
    curl_mime_data(part, file.bytes.data(), file.bytes.size());
    curl_mime_type(part, file.content_type.c_str());
    curl_mime_filename(part, file.filename.c_str());
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kSmtpTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

  const CURLcode rc = curl_easy_perform(c);
  return rc == CURLE_OK ? std::string{} : std::string(curl_easy_strerror(rc));
}
#else
std::string send_smtp(const SmtpSettings &, const EmailMessage &) {
  return "SMTP delivery is not available in this build (libcurl not linked)";
}
#endif

} // namespace quelvar::gateway::functions
