// Shared core header: the verified identity of a request, used by every gateway module.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quelvar::gateway {

// Verified JWT claims. Built only by `verify_jwt` (or by the auth module when it mints a
// session), so a Claims value always means "the signature and expiry were checked".
struct Claims {
  std::string role =
      "anon";             // database role the request runs as: anon | authenticated | service_role
  std::string sub;        // user id (uuid text); empty for the anonymous and service keys
  std::string email;      // lower-cased e-mail, empty when absent
  std::string session_id; // auth session id, empty for keys
  nlohmann::json raw = nlohmann::json::object(); // every claim, as signed

  bool is_user() const { return !sub.empty(); }
  bool is_service() const { return role == "service_role"; }
};

// Outcome of authenticating a request from its Authorization / apikey headers.
// `claims` is empty when the token was absent, malformed, forged or expired; `error` then
// holds the message to show ("JWT expired", "invalid JWT", ...), or is empty when no
// token was sent at all.
struct RequestAuth {
  std::optional<Claims> claims;
  std::string error;
  std::string token; // the bearer token as sent (for logout and user endpoints)
};

} // namespace quelvar::gateway
