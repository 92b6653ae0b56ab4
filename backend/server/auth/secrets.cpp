/*
 * Wraps libsodium for password hashes, random tokens and SHA-256 digests. Each public function
 * calls ensure_sodium first, so callers need no set-up step. hash_password's string is what
 * verify_password later takes; sha256_hex adds no salt, so equal input gives equal text.
 */
#include "secrets.hpp"

#include "../core/jwt.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace quelvar::gateway {

namespace {
void ensure_sodium() {
  // Initialised once even when first calls race; a failure is remembered, so later calls throw
  // too.
  static const int ready = sodium_init();
  if (ready < 0)
    throw std::runtime_error("libsodium cannot start");
}
} // namespace

std::string hash_password(std::string_view password) {
  ensure_sodium();
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  // Built from the pointer, the string ends at the first zero byte and leaves out the buffer's
  // padding.
  return std::string(out.data());
}

bool verify_password(std::string_view password, const std::string &stored_hash) {
  ensure_sodium();
  if (stored_hash.empty())
    return false;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string random_token(std::size_t bytes) {
  ensure_sodium();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(raw);
}

std::string sha256_hex(std::string_view text) {
  ensure_sodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char *>(text.data()),
                     text.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    // High nibble first: 0xAF gives "af".
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0xF]);
  }
  return out;
}

} // namespace quelvar::gateway
