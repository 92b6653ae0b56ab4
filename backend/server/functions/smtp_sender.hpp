// Sends an e-mail over SMTP with libcurl (configured by SMTP_URL, SMTP_USER, SMTP_PASSWORD,
// SMTP_FROM in backend.env). Blocking: call it on a worker thread.
#pragma once

#include "email_message.hpp"

#include <string>

namespace quelvar::gateway::functions {

struct SmtpSettings {
  std::string url;      // smtp://host:port or smtps://host:port; empty = SMTP not configured
  std::string user;     // "" for servers without authentication
  std::string password; // never logged
  std::string from;     // envelope and header sender address
};

// Time limit of one delivery, so a dead mail server never holds a worker for long.
inline constexpr long kSmtpTimeoutSeconds = 30;

// "" on success, else the failure's description.
std::string send_smtp(const SmtpSettings &settings, const EmailMessage &message);

} // namespace quelvar::gateway::functions
