/*
 * Checks the tokens that let a URL open one stored object until a set time. sign_object_token()
 * binds bucket, path and expiry under a key, giving a payload, a dot and a signature.
 * verify_object_token() gets the token with the object asked for, the time and the key, and
 * answers a status that tells the refusals apart.
 */
#include "core/jwt.hpp"
#include "storage/signed_url_token.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::storage;

namespace {

constexpr std::string_view kKey = "test-signing-key";
// A fixed time passed to the verifier keeps the expiry cases independent of the machine's clock.
constexpr std::int64_t kNow = 1'800'000'000;

// Replaces the character at `index` with another base64url character.
std::string flip(std::string token, std::size_t index) {
  // Swapping A for B, and anything else for A, makes sure the character really changes.
  token[index] = token[index] == 'A' ? 'B' : 'A';
  return token;
}

TEST(SignedUrlToken, AcceptsOnlyUnalteredUnexpiredTokenForItsObject) {
  const std::string token = sign_object_token("uploads", "receipts/1-a.pdf", kNow + 60, kKey);
  const auto dot = token.find('.');
  ASSERT_NE(dot, std::string::npos);

  // A payload forged to name another object, signed with the wrong key.
  const std::string forged = sign_object_token("uploads", "receipts/other.pdf", kNow + 60, "x");
  // The tail starts at the dot, so this joins the other payload to the genuine signature. Its case
  // asks for receipts/other.pdf, which the payload does name, leaving the signature as the ground
  // for refusal.
  const std::string swapped_head = forged.substr(0, forged.find('.')) + token.substr(dot);

  struct Case {
    const char *what;
    std::string token;
    std::string path;
    std::int64_t now;
    std::string_view key;
    TokenStatus expected;
  };
  // A token is valid while the time is below its expiry: kNow + 59 passes, kNow + 60 does not.
  const Case cases[] = {
      {"valid", token, "receipts/1-a.pdf", kNow, kKey, TokenStatus::ok},
      {"one second before expiry", token, "receipts/1-a.pdf", kNow + 59, kKey, TokenStatus::ok},
      {"at expiry", token, "receipts/1-a.pdf", kNow + 60, kKey, TokenStatus::expired},
      {"after expiry", token, "receipts/1-a.pdf", kNow + 3600, kKey, TokenStatus::expired},
      {"other object", token, "receipts/other.pdf", kNow, kKey, TokenStatus::wrong_object},
      {"other key", token, "receipts/1-a.pdf", kNow, "another-key", TokenStatus::bad_signature},
      {"payload altered", flip(token, 3), "receipts/1-a.pdf", kNow, kKey,
       TokenStatus::bad_signature},
      {"signature altered", flip(token, dot + 2), "receipts/1-a.pdf", kNow, kKey,
       TokenStatus::bad_signature},
      {"payload swapped", swapped_head, "receipts/other.pdf", kNow, kKey,
       TokenStatus::bad_signature},
      {"no dot", "abc", "receipts/1-a.pdf", kNow, kKey, TokenStatus::malformed},
      {"empty", "", "receipts/1-a.pdf", kNow, kKey, TokenStatus::malformed},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(verify_object_token(c.token, "uploads", c.path, c.now, c.key).status, c.expected)
        << c.what;
  }
  // The same path in another bucket is another object.
  EXPECT_EQ(verify_object_token(token, "attachments", "receipts/1-a.pdf", kNow, kKey).status,
            TokenStatus::wrong_object);
}

TEST(SignedUrlToken, ExpiryIsInsideTheSignedPart) {
  // Re-encoding the payload with a later expiry but the old signature must fail.
  const std::string token = sign_object_token("uploads", "a.txt", kNow + 1, kKey);
  const auto dot = token.find('.');
  // 1900000000 lies well after the checked time of 1800000010, so the new payload is not expired
  // and the refusal must come from the signature.
  const std::string later_head =
      quelvar::gateway::base64url_encode(R"({"exp":1900000000,"url":"uploads/a.txt"})");
  EXPECT_EQ(verify_object_token(later_head + token.substr(dot), "uploads", "a.txt", kNow + 10, kKey)
                .status,
            TokenStatus::bad_signature);
}

} // namespace
