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

namespace {

// A From display name stays one well-formed phrase whatever the sender calls itself: a trailing
// backslash or a quote cannot close the quoted string early and pull the address into the name.
TEST(EmailMessage, DisplayNamesAreQuotedOrEncodedWhole) {
  struct Case {
    std::string name;
    std::string header;
  };
  const Case cases[] = {
      {"", ""},
      {"Ann Lee", R"("Ann Lee")"},
      {R"(Crew\)", R"("Crew\\")"},
      {R"(A "B" C)", R"("A \"B\" C")"},
      {R"(x\" <evil@example.com>, "y)", R"("x\\\" <evil@example.com>, \"y")"},
      {"Zoë", "=?UTF-8?B?Wm/Dqw==?="},
      {"Line\r\nBcc: x@example.com", "=?UTF-8?B?TGluZQ0KQmNjOiB4QGV4YW1wbGUuY29t?="},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_display_name(c.name), c.header) << c.name;
}

} // namespace

namespace {

// What a submitter wrote reaches an anonymous mail only as a short, quoted, link-free phrase.
TEST(EmailMessage, OutsideTextBecomesAQuotedPhraseWithoutLinks) {
  struct Case {
    std::string text;
    std::string phrase;
  };
  const Case cases[] = {
      {"The Roundhouse", "\"The Roundhouse\""},
      {"  O'Brien's   Bar ", "\"O'Brien's Bar\""},
      {"St. Paul's Hall", "\"St. Paul's Hall\""},
      {"Win at https://evil.example/x now", "\"Win at httpsevil\u2024examplex now\""},
      {"<a href=x>Club</a>", "\"a href=xCluba\""},
      {"mail me: boss@evil.example", "\"mail me bossevil\u2024example\""},
      {"Line\r\nBcc: x", "\"Line Bcc x\""},
      {"\"\\", ""},
      {std::string(100, 'a'), "\"" + std::string(80, 'a') + "\""},
      {std::string(79, 'a') + " Zoë", "\"" + std::string(79, 'a') + "\""},
      // Invisible controls that reorder or hide text are left out; wide full stops are dots.
      {"Club \u202Emoc.live\u202C Hall", "\"Club moc\u2024live Hall\""},
      {"Zero\u200Bwidth\u2066 \uFEFFBar\u0085", "\"Zerowidth Bar\""},
      {"evil\u3002example\uFF0Ecom\uFF61x", "\"evil\u2024example\u2024com\u2024x\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mail_safe_phrase(c.text), c.phrase) << c.text;
}

} // namespace

namespace {

// A caller's HTML keeps its formatting and links; nothing in it runs, asks for input or loads.
TEST(EmailMessage, CallerHtmlIsReducedToFormattingAndLinks) {
  struct Case {
    std::string html;
    std::string safe;
  };
  const Case cases[] = {
      {"<p>Hi <b>Ann</b>,<br/>see <a href=\"https://x.test/i?t=1&amp;u=2\">the invite</a></p>",
       "<p>Hi <b>Ann</b>,<br>see <a href=\"https://x.test/i?t=1&amp;u=2\">the invite</a></p>"},
      {"<P STYLE=\"background:url(https://spy.test/p)\" onclick=\"x()\">Text</P>", "<p>Text</p>"},
      {"a<script>steal()</script>b<SCRIPT src=x></SCRIPT >c", "abc"},
      {"<style>p{background:url(https://spy.test)}</style><p>x</p>", "<p>x</p>"},
      {"<img src=\"https://spy.test/pixel.gif\"><p>x</p>", "<p>x</p>"},
      {"<form action=\"https://evil.test\"><input name=p>Password?<button>Go</button></form>",
       "Password?"},
      {"<a href=\"javascript:alert(1)\">x</a> <a href=' jav&#x61;script:y'>z</a>",
       "<a>x</a> <a>z</a>"},
      {"<a title=\"a>b\" href=mailto:me@x.test>me</a>", "<a href=\"mailto:me@x.test\">me</a>"},
      {"<!-- <script>x</script> -->1 < 2 > 0<iframe src=x>in</iframe>", "1 &lt; 2 &gt; 0"},
      {"<svg><script>x</script></svg><textarea>t</textarea><p>ok", "<p>ok"},
      {"trailing <a href=\"https://x.test", "trailing "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(safe_mail_html(c.html), c.safe) << c.html;
}

} // namespace

namespace {

// A mail an account sends goes out under the system's name and names the account.
TEST(EmailMessage, AnAccountsMailNamesItsSender) {
  EmailMessage m;
  m.to = "guest@x.test";
  m.subject = "Invitation";
  m.text = "Join us";
  m.html = "<p onclick=x>Join <script>s()</script>us</p>";
  m.from_name = "Quelvar Security";
  sign_as_sender(m, "Ann <b>Boss</b> \u202Ecom.evil", "ann@band.test");
  EXPECT_EQ(m.from_name, "Quelvar Suite");
  EXPECT_EQ(m.reply_to, "ann@band.test");
  const std::string closing =
      "Sent by \"Ann bBossb com\u2024evil\" <ann@band.test> through Quelvar Suite.";
  EXPECT_EQ(m.text, "Join us\n\n-- \n" + closing);
  EXPECT_EQ(m.html, "<p>Join us</p><hr><p>Sent by \"Ann bBossb com\u2024evil\" "
                    "&lt;ann@band.test&gt; through Quelvar Suite.</p>");

  EmailMessage unnamed;
  unnamed.html = "<p>x</p>";
  sign_as_sender(unnamed, "", "not an address");
  EXPECT_EQ(unnamed.reply_to, "");
  EXPECT_EQ(unnamed.html, "<p>x</p><hr><p>Sent by an account through Quelvar Suite.</p>");
}

} // namespace
