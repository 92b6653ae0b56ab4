// Tokens of signed object URLs (`/object/sign/<bucket>/<path>?token=...`).
//
// Format: base64url(JSON {"url": "<bucket>/<path>", "exp": <unix seconds>}) "." base64url(
// HMAC-SHA256(signing key, first part)). The token names the object it opens, so a token of
// one object never opens another, and its expiry is inside the signed part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvar::gateway::storage {

// Longest lifetime a caller may ask for (one year), so an expiry never overflows.
inline constexpr std::int64_t kMaxSignedUrlSeconds = 365LL * 24 * 3600;

enum class TokenStatus { ok, malformed, bad_signature, expired, wrong_object };

struct TokenCheck {
  TokenStatus status = TokenStatus::malformed;
  std::string object; // "<bucket>/<path>" named by a well-signed token
};

std::string sign_object_token(std::string_view bucket, std::string_view path,
                              std::int64_t expires_at, std::string_view key);

// Checks the signature (constant time), then the expiry against `now`, then that the token
// names `bucket`/`path`.
TokenCheck verify_object_token(std::string_view token, std::string_view bucket,
                               std::string_view path, std::int64_t now, std::string_view key);

// The message the client sees for a refused token.
std::string_view token_status_message(TokenStatus status);

} // namespace quelvar::gateway::storage
