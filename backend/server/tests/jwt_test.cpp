/*
 * Checks how tokens are signed, verified and turned into claims, how bytes are put into base64,
 * and how SQLSTATE codes become HTTP statuses. The token cases sign a payload, damage or vary it,
 * and compare the status from verify_jwt. Most tests walk a table and print the failing row's
 * label, so a new rule usually needs just a new row.
 */
#include "core/api_error.hpp"
#include "core/jwt.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway;

namespace {
const std::string secret = "0123456789abcdef0123456789abcdef";
// Passed to verify_jwt as the current time, so the expiry results do not depend on the machine's
// clock.
constexpr std::int64_t now = 1'800'000'000;
} // namespace

TEST(Jwt, VerifyAcceptsOnlyGenuineUnexpiredHs256Tokens) {
  const nlohmann::json good = {{"role", "authenticated"}, {"sub", "u1"}, {"exp", now + 60}};
  const std::string token = sign_jwt(good, secret);
  std::string tampered = token;
  // The third payload character turns from J to K, which makes the e of "exp" (0x65) the byte
  // 0xA5. That is not valid UTF-8, so the payload no longer parses as JSON and the case expects
  // malformed, not bad_signature.
  tampered[tampered.find('.') + 3] ^= 1; // flip a bit of the payload
  // The trailing dot leaves an empty signature, so the token still has three parts and is refused
  // for its algorithm, not its shape.
  const std::string none_alg =
      base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + base64url_encode(good.dump()) + ".";
  struct Case {
    const char *name;
    std::string token;
    std::string key;
    bool require_exp;
    JwtStatus want;
  } cases[] = {
      {"genuine", token, secret, false, JwtStatus::ok},
      {"other secret", token, secret + "x", false, JwtStatus::bad_signature},
      {"tampered payload", tampered, secret, false, JwtStatus::malformed},
      {"expired", sign_jwt({{"role", "anon"}, {"exp", now}}, secret), secret, false,
       JwtStatus::expired},
      {"no exp allowed", sign_jwt({{"role", "anon"}}, secret), secret, false, JwtStatus::ok},
      {"no exp required", sign_jwt({{"role", "anon"}}, secret), secret, true, JwtStatus::malformed},
      {"alg none", none_alg, secret, false, JwtStatus::unsupported_algorithm},
      {"two parts", "abc.def", secret, false, JwtStatus::malformed},
      {"four parts", token + ".x", secret, false, JwtStatus::malformed},
      {"bad base64", "a*b.c.d", secret, false, JwtStatus::malformed},
      {"empty", "", secret, false, JwtStatus::malformed},
  };
  // An exp equal to now already counts as expired, while now + 60 passes. A missing exp is
  // malformed only when require_exp is set.
  for (const auto &c : cases) {
    auto v = verify_jwt(c.token, c.key, now, c.require_exp);
    EXPECT_EQ(v.status, c.want) << c.name;
  }
}

TEST(Jwt, ClaimsAcceptOnlyTheThreeRequestRoles) {
  struct Case {
    nlohmann::json payload;
    bool ok;
  } cases[] = {
      {{{"role", "anon"}}, true},
      {{{"role", "authenticated"}, {"sub", "u"}, {"email", "a@b.c"}, {"session_id", "s"}}, true},
      {{{"role", "service_role"}}, true},
      {{{"role", "postgres"}}, false},
      {{{"role", "authenticator"}}, false},
      {{{"sub", "u"}}, false},
      {{{"role", 5}}, false}};
  // A missing role or a numeric one must give an empty result, not an exception.
  for (const auto &c : cases) {
    auto claims = claims_from_payload(c.payload);
    EXPECT_EQ(claims.has_value(), c.ok) << c.payload.dump();
  }
  auto claims = claims_from_payload(
      {{"role", "authenticated"}, {"sub", "u"}, {"email", "a@b.c"}, {"session_id", "s"}});
  EXPECT_EQ(claims->sub, "u");
  EXPECT_EQ(claims->email, "a@b.c");
  EXPECT_EQ(claims->session_id, "s");
}

TEST(Jwt, Base64UrlRoundTripsEveryLength) {
  std::string bytes;
  // Lengths 0 to 63 cover each remainder modulo 3, and the bytes pass 0x7F, so sign handling is
  // exercised too.
  for (int i = 0; i < 64; ++i) {
    std::string decoded;
    ASSERT_TRUE(base64url_decode(base64url_encode(bytes), decoded));
    EXPECT_EQ(decoded, bytes);
    bytes.push_back(static_cast<char>(i * 37));
  }
}

TEST(Jwt, Base64EncodesWithTheStandardAlphabetAndPadding) {
  // The test vectors of RFC 4648, and bytes that differ between the two alphabets.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto &[bytes, want] : cases)
    EXPECT_EQ(base64_encode(bytes), want) << want;
}

TEST(ApiError, SqlstatesMapOnceToStatuses) {
  struct Case {
    const char *sqlstate;
    // Matters here for 42501: forbidden for a signed-in caller, unauthorized for one who is not.
    bool authenticated;
    http::status want;
  } cases[] = {
      {"23505", true, http::status::conflict},
      {"23503", true, http::status::conflict},
      {"23502", true, http::status::bad_request},
      {"42501", true, http::status::forbidden},
      {"42501", false, http::status::unauthorized},
      {"P0001", true, http::status::bad_request},
      {"42P01", true, http::status::not_found},
      {"42883", true, http::status::not_found},
      {"22P02", true, http::status::bad_request},
      {"08006", true, http::status::service_unavailable},
      {"40001", true, http::status::internal_server_error},
      {"42703", true, http::status::bad_request},
      {"25006", true, http::status::method_not_allowed},
      {"XX000", true, http::status::internal_server_error},
  };
  for (const auto &c : cases)
    EXPECT_EQ(status_of(gateway_error_for_sqlstate(c.sqlstate, c.authenticated)), c.want)
        << c.sqlstate;
}
