/*
 * Issues and checks tokens that carry their own object name and expiry, so no token has to be
 * stored. Signing and checking both run the HMAC over the encoded first part, and the payload is
 * parsed only once that signature matches. The checks stop at the first failure, which decides the
 * status.
 */
#include "signed_url_token.hpp"
#include "../core/json_input.hpp"

#include "../core/jwt.hpp"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace quelvar::gateway::storage {

namespace {

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char *>(data.data()), data.size(), mac.data(), &len);
  // Cut to the real digest length, 32 raw bytes for SHA-256; the buffer has room for larger
  // digests.
  return std::string(reinterpret_cast<const char *>(mac.data()), len);
}

} // namespace

std::string sign_object_token(std::string_view bucket, std::string_view path,
                              std::int64_t expires_at, std::string_view key) {
  const nlohmann::json payload{{"url", std::string(bucket) + "/" + std::string(path)},
                               {"exp", expires_at}};
  const std::string head = base64url_encode(payload.dump());
  return head + "." + base64url_encode(hmac_sha256(key, head));
}

TokenCheck verify_object_token(std::string_view token, std::string_view bucket,
                               std::string_view path, std::int64_t now, std::string_view key) {
  TokenCheck check;
  const auto dot = token.find('.');
  // Both parts must be non-empty: "x." and ".x" stay malformed, the default status.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= token.size())
    return check;
  const std::string_view head = token.substr(0, dot);
  std::string signature;
  if (!base64url_decode(token.substr(dot + 1), signature))
    return check;
  const std::string expected = hmac_sha256(key, head);
  // CRYPTO_memcmp takes one length for both buffers, so the sizes have to match first.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    check.status = TokenStatus::bad_signature;
    return check;
  }
  std::string decoded;
  if (!base64url_decode(head, decoded))
    return check;
  const auto payload = parse_json(decoded);
  if (!payload.is_object() || !payload.contains("url") || !payload["url"].is_string() ||
      !payload.contains("exp") || !payload["exp"].is_number_integer()) {
    return check;
  }
  // Set before the remaining checks, so an expired or mismatched token still reports the object it
  // names.
  check.object = payload["url"].get<std::string>();
  // The expiry second itself is too late: exp 1000 passes at 999 and fails at 1000.
  if (payload["exp"].get<std::int64_t>() <= now) {
    check.status = TokenStatus::expired;
    return check;
  }
  if (check.object != std::string(bucket) + "/" + std::string(path)) {
    check.status = TokenStatus::wrong_object;
    return check;
  }
  check.status = TokenStatus::ok;
  return check;
}

std::string_view token_status_message(TokenStatus status) {
  switch (status) {
  case TokenStatus::ok:
    return "ok";
  case TokenStatus::malformed:
    return "Invalid signature token";
  case TokenStatus::bad_signature:
    return "Invalid signature";
  case TokenStatus::expired:
    return "Signed URL has expired";
  case TokenStatus::wrong_object:
    return "Signature does not match this object";
  }
  // Reached only by a value outside the enumerators.
  return "Invalid signature token";
}

} // namespace quelvar::gateway::storage
