// authenticate() keeps the tokens it verified: what it answers for a token it has seen must be
// what a fresh check would answer.
#include "core/config.hpp"
#include "core/jwt.hpp"
#include "core/router.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace quelvar::gateway;

namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef";

Config config_with(const std::string &secret) { return Config::parse("JWT_SECRET=" + secret); }

RequestAuth auth_of(const std::string &token, const Config &cfg) {
  Request req{http::verb::get, "/rest/v1/tours", 11};
  req.set(http::field::authorization, "Bearer " + token);
  return authenticate(req, cfg);
}

} // namespace

// The cases run in order and lean on one another: the first makes the token a seen one, and later
// ones send it again. The same text must fail under another secret, so an earlier acceptance may
// count only for the secret it was checked with, and a refusal in between must not spoil the
// genuine token.
TEST(Authenticate, AnswersForASeenTokenAsForANewOne) {
  const Config cfg = config_with(kSecret);
  const Config other = config_with(kSecret + "x");
  const std::string token = sign_jwt(
      {{"role", "authenticated"}, {"sub", "u1"}, {"email", "a@b.c"}, {"exp", unix_now() + 600}},
      kSecret);
  std::string tampered = token;
  // Changes the third payload character by one bit and leaves the signature alone. A compact JSON
  // object whose first key begins with a lowercase letter encodes as eyJ, so J becomes K and the
  // text is still base64url.
  tampered[tampered.find('.') + 3] ^= 1;
  struct Case {
    const char *name;
    std::string token;
    const Config *cfg;
    bool accepted;
  } cases[] = {
      {"genuine", token, &cfg, true},
      {"genuine again", token, &cfg, true},
      {"seen, under another secret", token, &other, false},
      {"tampered copy of a seen token", tampered, &cfg, false},
      {"genuine once more", token, &cfg, true},
  };
  for (const auto &c : cases) {
    const RequestAuth auth = auth_of(c.token, *c.cfg);
    if (c.accepted) {
      ASSERT_TRUE(auth.claims.has_value()) << c.name << ": " << auth.error;
      EXPECT_EQ(auth.claims->sub, "u1") << c.name;
      EXPECT_EQ(auth.claims->email, "a@b.c") << c.name;
      EXPECT_EQ(auth.claims->role, "authenticated") << c.name;
      EXPECT_EQ(auth.token, token) << c.name;
    } else {
      EXPECT_FALSE(auth.claims.has_value()) << c.name;
      EXPECT_NE(auth.error, "") << c.name;
    }
  }
}

TEST(Authenticate, ASeenTokenStillExpires) {
  const Config cfg = config_with(kSecret);
  const std::int64_t exp = unix_now() + 1;
  const std::string token = sign_jwt({{"role", "anon"}, {"exp", exp}}, kSecret);
  const RequestAuth first = auth_of(token, cfg);
  // The clock is read after the call: if exp is still ahead now, it was ahead during the call too,
  // and acceptance can be demanded.
  if (unix_now() < exp) { // else the machine was too slow to see it valid
    ASSERT_TRUE(first.claims.has_value()) << first.error;
  }
  while (unix_now() < exp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The loop ends once the clock reaches exp, so the token must be refused from that very second
  // on, even if it was accepted before.
  const RequestAuth later = auth_of(token, cfg);
  EXPECT_FALSE(later.claims.has_value());
  EXPECT_EQ(later.error, "JWT expired");
}
