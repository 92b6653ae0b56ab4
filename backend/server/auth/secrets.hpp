#pragma once

#include <string>
#include <string_view>

namespace quelvar::gateway {

// Argon2id (libsodium crypto_pwhash_str, interactive limits). Throws on out-of-memory.
std::string hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string &stored_hash);
// `bytes` random bytes from libsodium, base64url without padding.
std::string random_token(std::size_t bytes);
// Lower-case hex SHA-256, used to store refresh and one-time tokens (never kept in the clear).
std::string sha256_hex(std::string_view text);

} // namespace quelvar::gateway
