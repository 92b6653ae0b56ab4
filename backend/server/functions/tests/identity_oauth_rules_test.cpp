/*
 * Pins down the pure rules behind an OAuth sign-in without contacting a provider. The tests follow
 * the flow in order: a state is generated and checked for shape, a returned code is screened, the
 * exchange body is built from the provider settings, and the provider's JSON answer becomes either
 * tokens or an error text. Expected strings are compared whole, so rewording an error or
 * reordering the body's fields breaks a test.
 */
#include "functions/identity_oauth_rules.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace quelvar::gateway::functions;

namespace {

TEST(IdentityOAuthRules, StatesAreFreshAndOnlyTheirOwnShapePasses) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string s = new_oauth_state();
    EXPECT_TRUE(valid_oauth_state_shape(s)) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 64u);
  const std::string good(64, 'a');
  // Each value misses the accepted shape, 64 lowercase hex digits, in one respect: length 0, 63 or
  // 65, upper case, a final "g", dashes in a 36-character UUID, or a quote inside an otherwise
  // correct 64 characters.
  for (const std::string &bad : std::vector<std::string>{
           std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
           good.substr(0, 63) + "g", std::string("00000000-0000-0000-0000-000000000000"),
           good.substr(0, 62) + "'" + "a"}) {
    EXPECT_FALSE(valid_oauth_state_shape(bad)) << bad;
  }
}

TEST(IdentityOAuthRules, CodesAreBoundedPrintableText) {
  struct Case {
    std::string code;
    bool ok;
  };
  // The last two rows sit on both sides of the limit: exactly kOAuthCodeMaxLength characters pass
  // and one more fails.
  for (const Case &c : std::vector<Case>{{"4/0AbCd-ef_gh.ij~kl", true},
                                         {"", false},
                                         {"has space", false},
                                         {"new\nline", false},
                                         {std::string(kOAuthCodeMaxLength, 'x'), true},
                                         {std::string(kOAuthCodeMaxLength + 1, 'x'), false}}) {
    EXPECT_EQ(acceptable_oauth_code(c.code), c.ok) << c.code.substr(0, 20);
  }
}

TEST(IdentityOAuthRules, ExchangeBodyEncodesEveryValue) {
  MailboxProviderSettings s;
  s.client_id = "id&x=1";
  s.client_secret = "s/e c+r";
  // A space must become %20 and a literal plus %2B, so "s/e c+r" turns into "s%2Fe%20c%2Br".
  EXPECT_EQ(token_exchange_body(s, "4/a b", "http://h/oauth-callback?x=y"),
            "grant_type=authorization_code&code=4%2Fa%20b&client_id=id%26x%3D1"
            "&client_secret=s%2Fe%20c%2Br&redirect_uri=http%3A%2F%2Fh%2Foauth-callback%3Fx%3Dy");
  EXPECT_EQ(s.client_id_last4(), "&x=1");
}

TEST(IdentityOAuthRules, TokenAnswers) {
  std::string error;
  auto ok = read_token_answer(
      {{"access_token", "at"}, {"refresh_token", "rt"}, {"expires_in", 3599}, {"scope", "a b"}},
      error);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->access_token, "at");
  EXPECT_EQ(ok->refresh_token, "rt");
  EXPECT_EQ(ok->expires_in, 3599);
  struct Case {
    nlohmann::json answer;
    std::string error;
  };
  for (const Case &c :
       std::vector<Case>{{{{"error", "invalid_grant"}, {"error_description", "Bad Request"}},
                          "invalid_grant: Bad Request"},
                         {{{"error", "invalid_client"}}, "invalid_client"},
                         {nlohmann::json::object(), "The provider returned no access token"},
                         {nlohmann::json::array(), "The provider's answer was not understood"}}) {
    error.clear();
    // The error is cleared before each row, so a message left by the previous row cannot satisfy
    // the comparison.
    EXPECT_FALSE(read_token_answer(c.answer, error));
    EXPECT_EQ(error, c.error);
  }
}

} // namespace
