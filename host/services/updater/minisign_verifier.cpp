/*
 * Checks a detached minisign signature with libsodium. The constructor unwraps two layers of
 * Base64, the file and then its key line, and keeps the key id and the Ed25519 key; verify()
 * unwraps a signature the same way and compares it with them. It checks the data's signature
 * first, then the global signature that binds the trusted comment to it, and returns the comment
 * after both hold. Each failure throws SignatureError, and verify() changes no member.
 */
#include "host/services/updater/minisign_verifier.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace quelvar::host::updater {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kAlgBytes = 2;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
  // sodium_init returns 1 when the library is already set up, so just a negative result is a
  // failure and repeated calls do no harm.
  if (sodium_init() < 0) {
    throw SignatureError("the signature library could not be initialised");
  }
}

std::vector<std::uint8_t> decode_base64(std::string_view text, const char *what) {
  // The text length is a sufficient upper bound, as four characters carry at most three bytes:
  // "QUJD" needs 3 of its 4 bytes, and resize() below trims the rest.
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  const char *end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success. Comparing end with the text's end is what rejects trailing junk; line breaks are
  // skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw SignatureError(std::string(what) + " is not valid Base64");
  }
  out.resize(len);
  return out;
}

std::string_view trim_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

/// Splits decoded file text into lines (LF or CRLF), dropping one final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them; both callers keep it in a
  // local string. "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(trim_cr(text.substr(0, nl)));
    if (nl == std::string_view::npos) {
      break;
    }
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string as_text(const std::vector<std::uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

} // namespace

MinisignVerifier::MinisignVerifier(std::string_view pubkey_base64) {
  ensure_sodium();
  const std::string file = as_text(decode_base64(pubkey_base64, "the public key"));
  const auto lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    throw SignatureError("the public key is not a minisign public-key file");
  }
  const auto key = decode_base64(lines[1], "the public key line");
  // The length must be 2 + 8 + 32 = 42 bytes. Testing it first keeps the index accesses and the
  // copies below in range.
  if (key.size() != kAlgBytes + kKeyIdBytes + public_key_.size() || key[0] != 'E' ||
      key[1] != 'd') {
    throw SignatureError("the public key is not an Ed25519 minisign key");
  }
  std::copy_n(key.begin() + kAlgBytes, kKeyIdBytes, key_id_.begin());
  std::copy_n(key.begin() + kAlgBytes + kKeyIdBytes, public_key_.size(), public_key_.begin());
}

std::string MinisignVerifier::verify(std::span<const std::uint8_t> data,
                                     std::string_view signature_base64) const {
  const std::string file = as_text(decode_base64(signature_base64, "the signature"));
  const auto lines = lines_of(file);
  // The untrusted comment is covered by neither signature, so its prefix is checked and its text
  // goes unused.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    throw SignatureError("the signature is not a minisign signature file");
  }
  const auto sig = decode_base64(lines[1], "the signature line");
  // 2 + 8 + 64 = 74 bytes; the reads at fixed offsets below rely on it.
  if (sig.size() != kAlgBytes + kKeyIdBytes + crypto_sign_BYTES) {
    throw SignatureError("the signature line has the wrong length");
  }
  // V2: only the prehashed mode; the legacy mode would need the whole file in the
  // signer's memory model and is not what the maker publishes.
  if (sig[0] != 'E' || sig[1] != 'D') {
    throw SignatureError("the signature does not use the prehashed algorithm");
  }
  // V1
  if (!std::equal(key_id_.begin(), key_id_.end(), sig.begin() + kAlgBytes)) {
    throw SignatureError("the signature was made with another key");
  }
  const std::uint8_t *signature = sig.data() + kAlgBytes + kKeyIdBytes;

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  // The digest length is a parameter of BLAKE2b, so another length would give a different hash and
  // no signature would match.
  static_assert(crypto_generichash_BYTES_MAX == 64, "BLAKE2b-512");
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(signature, digest.data(), digest.size(), public_key_.data()) !=
      0) {
    throw SignatureError("the signature does not verify");
  }

  // V3
  const std::string_view trusted = lines[2].substr(kTrusted.size());
  const auto global = decode_base64(lines[3], "the global signature");
  if (global.size() != crypto_sign_BYTES) {
    throw SignatureError("the global signature has the wrong length");
  }
  // The order must match what was signed: the 64 signature bytes, then the comment without its
  // "trusted comment: " prefix.
  std::vector<std::uint8_t> signed_text(signature, signature + crypto_sign_BYTES);
  signed_text.insert(signed_text.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global.data(), signed_text.data(), signed_text.size(),
                                  public_key_.data()) != 0) {
    throw SignatureError("the trusted comment's signature does not verify");
  }
  // Copies the text, since the view points into a local string.
  return std::string(trusted);
}

} // namespace quelvar::host::updater
