#include "functions/email_message.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::functions;

namespace {

TEST(EmailMessage, AcceptsOnlyOnePlainRecipient) {
  for (const char *ok : {"ann@example.com", "a.b+tag@mail.example.co.uk"}) {
    EXPECT_TRUE(valid_email_address(ok)) << ok;
  }
  for (const char *bad :
       {"", "ann", "@example.com", "ann@", "ann@localhost", "a@b@example.com",
        "ann@example.com\r\nBcc: x@evil.com", "ann@example.com, bob@example.com",
        "Ann <ann@example.com>", "ann @example.com", "ann@example.com;bob@example.com"}) {
    EXPECT_FALSE(valid_email_address(bad)) << bad;
  }
}

TEST(EmailMessage, RefusesRequestsThatCouldAddHeadersOrSendNothing) {
  const nlohmann::json good{{"to", "ann@example.com"}, {"subject", "Hi"}, {"html", "<p>x</p>"}};
  std::string error;
  const auto m = parse_email_request(good, error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->html, "<p>x</p>");
  EXPECT_TRUE(m->text.empty());

  struct Case {
    const char *what;
    nlohmann::json body;
  };
  auto with = [&](const char *key, nlohmann::json value) {
    nlohmann::json b = good;
    b[key] = std::move(value);
    return b;
  };
  nlohmann::json no_body = good;
  no_body.erase("html");
  const Case cases[] = {
      {"subject with header", with("subject", "Hi\r\nBcc: x@evil.com")},
      {"empty subject", with("subject", "")},
      {"list of recipients", with("to", nlohmann::json::array({"a@example.com"}))},
      {"sender name with quote", with("from_name", "A\" <evil@x.com>")},
      {"no body", no_body},
      {"not an object", nlohmann::json::array()},
  };
  for (const auto &c : cases) {
    error.clear();
    EXPECT_FALSE(parse_email_request(c.body, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

} // namespace
