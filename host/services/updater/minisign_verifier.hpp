#pragma once
// Verifies update packages against the program's built-in minisign public key.
//
// Formats (all Base64 standard alphabet, with padding):
//   public key   Base64 of the whole public-key file: "untrusted comment: ...\n" then
//                one line = Base64( "Ed" | key id (8) | Ed25519 public key (32) ).
//   signature    Base64 of the whole .minisig file:
//                  line 1 "untrusted comment: ..."
//                  line 2 Base64( algorithm (2) | key id (8) | signature (64) )
//                  line 3 "trusted comment: <text>"
//                  line 4 Base64( global signature (64) )
//
// Invariants (each is a reason to refuse; nothing is installed unless all hold):
//   V1 the signature's key id equals the public key's key id;
//   V2 the algorithm is "ED": Ed25519 over BLAKE2b-512 of the exact bytes given. The
//      legacy "Ed" mode (signature over the raw file) is refused;
//   V3 the global signature verifies over signature (64) | trusted comment text, so the
//      trusted comment cannot be swapped.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvar::host::updater {

/// Why a public key or a signature was refused; the message is the updater's error text.
class SignatureError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class MinisignVerifier {
public:
  /// Reads the Base64-encoded public-key file. Throws SignatureError when malformed.
  explicit MinisignVerifier(std::string_view pubkey_base64);

  /// Verifies `signature_base64` (an encoded .minisig file) over `data`. Returns the
  /// trusted comment. Throws SignatureError naming the first invariant that fails.
  std::string verify(std::span<const std::uint8_t> data, std::string_view signature_base64) const;

private:
  std::array<std::uint8_t, 8> key_id_{};      ///< immutable after construction
  std::array<std::uint8_t, 32> public_key_{}; ///< immutable after construction
};

} // namespace quelvar::host::updater
