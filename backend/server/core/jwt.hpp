// Shared core header: HS256 JSON Web Tokens (sign and verify).
#pragma once

#include "claims.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar::gateway {

enum class JwtStatus { ok, malformed, unsupported_algorithm, bad_signature, expired, bad_role };

struct JwtVerdict {
  JwtStatus status = JwtStatus::malformed;
  nlohmann::json payload; // set when status is ok
};

// Signs `payload` with HS256; header {"alg":"HS256","typ":"JWT"}.
std::string sign_jwt(const nlohmann::json &payload, std::string_view secret);

// Checks structure, algorithm (HS256 only), signature (constant-time) and `exp` against
// `now_seconds` (a token without exp is accepted only when `require_exp` is false).
JwtVerdict verify_jwt(std::string_view token, std::string_view secret, std::int64_t now_seconds,
                      bool require_exp = false);

// Claims out of a verified payload; role restricted to anon/authenticated/service_role.
std::optional<Claims> claims_from_payload(const nlohmann::json &payload);

// The message a client sees for each failure ("JWT expired", ...).
std::string_view jwt_status_message(JwtStatus status);

std::string base64url_encode(std::string_view bytes);
// Standard base64 with padding (data URLs, MIME encoded words).
std::string base64_encode(std::string_view bytes);
bool base64url_decode(std::string_view text, std::string &out);

std::int64_t unix_now();

} // namespace quelvar::gateway
