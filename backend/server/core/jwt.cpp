/*
 * Signs and checks HS256 tokens, with the base64 helpers they rest on. sign_jwt encodes header and
 * payload, joins them with a dot and appends the encoded HMAC of that text. verify_jwt goes the
 * other way: split, decode, parse, check the algorithm, recompute the HMAC, then look at the
 * expiry. claims_from_payload expects a payload that came out of it with status ok, since it
 * checks the role but no signature.
 */
#include "jwt.hpp"
#include "json_input.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>

namespace quelvar::gateway {

namespace {

constexpr std::string_view kB64urlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char *>(data.data()), data.size(), mac.data(), &len);
  return std::string(reinterpret_cast<const char *>(mac.data()), len);
}

} // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    // Bits already written stay above the pending ones in acc and are masked off by 0x3F. For the
    // single byte 0x4D the top six bits give 19 ('T'); the two left over, filled up with zeros
    // below the loop, give 16 ('Q').
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kB64urlAlphabet[(acc >> bits) & 0x3F]);
    }
  }
  if (bits > 0)
    out.push_back(kB64urlAlphabet[(acc << (6 - bits)) & 0x3F]);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock also writes a terminating NUL, which lands on the string's own terminator, and
  // returns the length without it.
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                reinterpret_cast<const unsigned char *>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// On false, `out` may hold the bytes decoded so far. Padded input is refused, because '=' is not
// in the alphabet.
bool base64url_decode(std::string_view text, std::string &out) {
  out.clear();
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = kB64urlAlphabet.find(c);
    if (pos == std::string_view::npos)
      return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // A single leftover character (6 bits) cannot come from whole bytes.
  return bits < 6;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string sign_jwt(const nlohmann::json &payload, std::string_view secret) {
  const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  const std::string body = base64url_encode(payload.dump());
  std::string signing_input = header + "." + body;
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

JwtVerdict verify_jwt(std::string_view token, std::string_view secret, std::int64_t now_seconds,
                      bool require_exp) {
  // Starts out as malformed, so an early return that sets no status reports that.
  JwtVerdict verdict;
  auto first = token.find('.');
  if (first == std::string_view::npos)
    return verdict;
  auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return verdict;
  std::string header_text;
  std::string payload_text;
  std::string signature;
  if (!base64url_decode(token.substr(0, first), header_text) ||
      !base64url_decode(token.substr(first + 1, second - first - 1), payload_text) ||
      !base64url_decode(token.substr(second + 1), signature))
    return verdict;
  auto header = parse_json(header_text);
  auto payload = parse_json(payload_text);
  if (!header.is_object() || !payload.is_object())
    return verdict;
  auto alg = header.find("alg");
  // Checked ahead of the signature, so a token that names another algorithm, or none, is never
  // measured against the HMAC.
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    verdict.status = JwtStatus::unsupported_algorithm;
    return verdict;
  }
  // The HMAC covers the encoded text as received, up to the second dot; dumping the parsed JSON
  // again could change its bytes.
  const std::string expected = hmac_sha256(secret, token.substr(0, second));
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    verdict.status = JwtStatus::bad_signature;
    return verdict;
  }
  auto exp = payload.find("exp");
  if (exp != payload.end()) {
    if (!exp->is_number())
      return verdict;
    // The second named by exp is already too late: exp 1000 is expired when now is 1000 and
    // accepted at 999.
    if (exp->get<double>() <= static_cast<double>(now_seconds)) {
      verdict.status = JwtStatus::expired;
      return verdict;
    }
  } else if (require_exp) {
    return verdict;
  }
  verdict.status = JwtStatus::ok;
  verdict.payload = std::move(payload);
  return verdict;
}

std::optional<Claims> claims_from_payload(const nlohmann::json &payload) {
  Claims claims;
  // A missing key and a non-string value both read as empty, so a numeric sub becomes an empty
  // one, while a numeric role fails the check below.
  auto text = [&](const char *key) -> std::string {
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string{};
  };
  claims.role = text("role");
  if (claims.role != "anon" && claims.role != "authenticated" && claims.role != "service_role")
    return std::nullopt;
  claims.sub = text("sub");
  claims.email = text("email");
  claims.session_id = text("session_id");
  claims.raw = payload;
  return claims;
}

std::string_view jwt_status_message(JwtStatus status) {
  switch (status) {
  case JwtStatus::ok:
    return "ok";
  case JwtStatus::expired:
    return "JWT expired";
  case JwtStatus::bad_signature:
    return "JWSInvalidSignature";
  case JwtStatus::unsupported_algorithm:
    return "JWSError JWSInvalidAlgorithm";
  case JwtStatus::bad_role:
    return "JWT role is not allowed";
  case JwtStatus::malformed:
    break;
  }
  return "Expected 3 parts in JWT; got a malformed token";
}

} // namespace quelvar::gateway
