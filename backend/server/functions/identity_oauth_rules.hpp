// The pure rules of the mailbox connection's OAuth flow: state values, the provider settings
// and the reading of the provider's token answer. No I/O here, so the rules are unit-tested.
#pragma once

#include "../core/config.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::gateway::functions {

// A state is valid this long; the desktop page gives up polling after 10 minutes.
inline constexpr std::chrono::minutes kOAuthStateLifetime{15};
// 32 random bytes, hex: 256 bits an attacker would have to guess.
inline constexpr std::size_t kOAuthStateBytes = 32;
// Longest authorisation code accepted from a browser (Google's are ~100 characters).
inline constexpr std::size_t kOAuthCodeMaxLength = 2048;
inline constexpr const char *kMailboxNotConfigured =
    "No mailbox provider is configured on this server (GMAIL_OAUTH_CLIENT_ID and "
    "GMAIL_OAUTH_CLIENT_SECRET are not set)";
inline constexpr const char *kGmailScopes =
    "https://www.googleapis.com/auth/gmail.send https://www.googleapis.com/auth/gmail.readonly "
    "https://www.googleapis.com/auth/gmail.modify https://www.googleapis.com/auth/userinfo.email";

// A new state from the system's cryptographic random source (64 lower-case hex characters).
std::string new_oauth_state();

// Whether `text` has the shape of a state this server makes (before any database lookup).
bool valid_oauth_state_shape(std::string_view text);

// Whether `code` may be deposited: non-empty, bounded, printable ASCII without blanks.
bool acceptable_oauth_code(std::string_view code);

struct MailboxProviderSettings {
  std::string client_id;     // "" = not configured
  std::string client_secret; // never logged, never answered
  std::string token_url;
  std::string userinfo_url;
  std::string redirect_uri; // the default when the page sends none

  static MailboxProviderSettings from(const Config &config);
  bool configured() const { return !client_id.empty() && !client_secret.empty(); }
  // The last four characters of the client id, for the diagnostics panel.
  std::string client_id_last4() const;
};

// application/x-www-form-urlencoded encoding of one value.
std::string form_encode_value(std::string_view value);

// The body of the authorisation-code exchange.
std::string token_exchange_body(const MailboxProviderSettings &s, std::string_view code,
                                std::string_view redirect_uri);

struct ProviderTokens {
  std::string access_token;
  std::string refresh_token;
  long expires_in = 0;
  std::string scope;
};

// Reads the provider's token answer; nullopt with `error` set when it carries no access token.
std::optional<ProviderTokens> read_token_answer(const nlohmann::json &answer, std::string &error);

} // namespace quelvar::gateway::functions
