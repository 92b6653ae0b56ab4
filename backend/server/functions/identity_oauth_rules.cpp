/*
 * Makes and checks the values that pass through the OAuth code flow, and reads the token
 * endpoint's JSON into a struct. Settings are taken from the configuration first;
 * token_exchange_body combines them with a code into the form to post, and read_token_answer
 * interprets what comes back. The functions share no state.
 */
#include "identity_oauth_rules.hpp"

#include "../core/text.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace quelvar::gateway::functions {

std::string new_oauth_state() {
  std::array<unsigned char, kOAuthStateBytes> bytes{};
  // Any result but 1 means the buffer may still hold its zeros, which would give a predictable
  // state, so the flow stops here.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("random source unavailable");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: byte 0xa7 becomes "a7". Two characters per byte give the length
    // valid_oauth_state_shape demands.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

bool valid_oauth_state_shape(std::string_view text) {
  if (text.size() != kOAuthStateBytes * 2)
    return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

bool acceptable_oauth_code(std::string_view code) {
  if (code.empty() || code.size() > kOAuthCodeMaxLength)
    return false;
  for (char c : code) {
    // The bounds leave 0x21 to 0x7e, so control characters, DEL and the bytes of non-ASCII text
    // are refused.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f)
      return false;
  }
  return true;
}

MailboxProviderSettings MailboxProviderSettings::from(const Config &config) {
  MailboxProviderSettings s;
  s.client_id = config.get("GMAIL_OAUTH_CLIENT_ID");
  s.client_secret = config.get("GMAIL_OAUTH_CLIENT_SECRET");
  s.token_url = config.get("GMAIL_OAUTH_TOKEN_URL", "https://oauth2.googleapis.com/token");
  s.userinfo_url =
      config.get("GMAIL_OAUTH_USERINFO_URL", "https://www.googleapis.com/oauth2/v3/userinfo");
  // The path brings its own slash, so SITE_URL is to be written without one at the end.
  s.redirect_uri =
      config.get("GMAIL_OAUTH_REDIRECT_URI", config.get("SITE_URL") + "/oauth-callback");
  return s;
}

// Short ids are returned whole because size() - 4 is unsigned and would wrap around, making substr
// throw.
std::string MailboxProviderSettings::client_id_last4() const {
  return client_id.size() <= 4 ? client_id : client_id.substr(client_id.size() - 4);
}

std::string form_encode_value(std::string_view value) { return percent_encode(value); }

// acceptable_oauth_code lets '&' and '=' through, so encoding each value is what keeps a code from
// adding form fields.
std::string token_exchange_body(const MailboxProviderSettings &s, std::string_view code,
                                std::string_view redirect_uri) {
  return "grant_type=authorization_code&code=" + form_encode_value(code) +
         "&client_id=" + form_encode_value(s.client_id) +
         "&client_secret=" + form_encode_value(s.client_secret) +
         "&redirect_uri=" + form_encode_value(redirect_uri);
}

std::optional<ProviderTokens> read_token_answer(const nlohmann::json &answer, std::string &error) {
  if (!answer.is_object()) {
    error = "The provider's answer was not understood";
    return std::nullopt;
  }
  // A missing key and a value that is not a string both read as empty.
  const auto text = [&](const char *key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string{};
  };
  if (text("access_token").empty()) {
    const std::string code = text("error");
    const std::string description = text("error_description");
    error = code.empty() ? "The provider returned no access token"
                         : code + (description.empty() ? "" : ": " + description);
    return std::nullopt;
  }
  ProviderTokens t;
  t.access_token = text("access_token");
  t.refresh_token = text("refresh_token");
  t.scope = text("scope");
  const auto exp = answer.find("expires_in");
  // A number sent in quotes is ignored, so expires_in stays 0, which means the lifetime is
  // unknown.
  if (exp != answer.end() && exp->is_number_integer())
    t.expires_in = exp->get<long>();
  return t;
}

} // namespace quelvar::gateway::functions
