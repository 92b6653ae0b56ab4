/*
 * Checks both directions of mailbox mail as pure text transformations. One test builds raw
 * messages from an EmailMessage and searches the result for headers, body, attachment and closing
 * boundary. The other feeds a provider-style JSON thread to the reader and checks order, addresses
 * and decoded text. No mailbox is contacted, and the boundary is passed in as "b0" so that the
 * output is predictable.
 */
#include "core/jwt.hpp"
#include "functions/mailbox_mail.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway;
using namespace quelvar::gateway::functions;

namespace {

// Thread bodies arrive in the URL-safe base64 alphabet, while the raw message in the first test is
// compared against ordinary base64_encode output.
std::string b64url(std::string_view s) { return base64url_encode(s); }

nlohmann::json header(const char *name, const std::string &value) {
  return {{"name", name}, {"value", value}};
}

// The headers of a raw message, up to the first blank line.
std::string head_of(const std::string &raw) { return raw.substr(0, raw.find("\r\n\r\n")); }

// One message is shared by the whole table: recipients, HTML and attachment stay fixed, and each
// row changes only the subject, sender name and reply id.
TEST(MailboxMail, WritesOneHeaderPerFieldWhateverTheTextsHold) {
  EmailMessage m;
  m.to = "venue@example.com";
  m.cc = {"a@example.com", "b@example.com"};
  m.html = "<p>Dock height?</p>";
  m.attachments = {{"plan.pdf", "application/pdf", "%PDF-1.4"}};
  struct Case {
    const char *what;
    std::string subject, name, reply_to;
    std::vector<std::string> want, refused;
  };
  const Case cases[] = {
      {"plain reply",
       "Re: Advance",
       "Tess Manager",
       "<abc@mail.example.com>",
       {"From: \"Tess Manager\" <tm@example.com>", "To: <venue@example.com>",
        "Cc: <a@example.com>, <b@example.com>", "Subject: Re: Advance",
        "In-Reply-To: <abc@mail.example.com>", "References: <abc@mail.example.com>"},
       {}},
      {"first message has no reply headers",
       "Band Logistics - Roundhouse",
       "",
       "",
       {"From: <tm@example.com>", "Subject: Band Logistics - Roundhouse"},
       {"In-Reply-To"}},
      {"line breaks cannot add headers",
       "Hi\r\nBcc: x@evil.com",
       "Tess\r\nBcc: y@evil.com",
       "<a@x>\r\nBcc: z@evil.com",
       {"Subject: HiBcc: x@evil.com"},
       {"\r\nBcc:"}},
      {"a subject beyond ASCII is one encoded word",
       "Café ☕",
       "",
       "",
       {"Subject: =?UTF-8?B?" + base64_encode("Café ☕") + "?="},
       {}},
  };
  for (const Case &c : cases) {
    m.subject = c.subject;
    const std::string raw = mailbox_raw_message({"tm@example.com", c.name}, m, c.reply_to, "b0");
    const std::string head = head_of(raw);
    // The added line break makes a match run to the end of its header, so "Subject: Hi" would not
    // match a longer subject. Because head_of cuts before the blank line, the last header has no
    // line break left and could not be found this way.
    for (const std::string &line : c.want)
      EXPECT_NE(head.find(line + "\r\n"), std::string::npos) << c.what << ": " << line;
    for (const std::string &bad : c.refused)
      EXPECT_EQ(head.find(bad), std::string::npos) << c.what << ": " << bad;
  }
  m.subject = "x";
  const std::string raw = mailbox_raw_message({"tm@example.com", ""}, m, "", "b0");
  // The encoded HTML must directly follow a blank line, which proves that it starts a part's body.
  // Its 19 bytes give only 28 base64 characters, so line wrapping does not come into play.
  EXPECT_NE(raw.find("\r\n\r\n" + base64_encode("<p>Dock height?</p>")), std::string::npos);
  EXPECT_NE(raw.find("filename=\"plan.pdf\""), std::string::npos);
  EXPECT_NE(raw.find(base64_encode("%PDF-1.4")), std::string::npos);
  // A multipart message ends with its boundary between double dashes, here "--b0--"; without it a
  // reader cannot tell that the last part is complete.
  EXPECT_TRUE(raw.ends_with("--b0--\r\n"));
}

TEST(MailboxMail, ReadsAThreadOldestFirstWithPlainTextBodies) {
  // The newer message is listed first on purpose, so the order expected below can only come from
  // sorting by internalDate, which is milliseconds held in a string. The third entry has no id and
  // must not be counted.
  const nlohmann::json thread{
      {"id", "t1"},
      {"messages",
       {
           {{"id", "m2"},
            {"internalDate", "1900000002000"},
            {"payload",
             {{"mimeType", "multipart/alternative"},
              {"headers",
               {header("From", "\"Rita Venue\" <Rita@Venue.example>"),
                header("To", "Tess <tm@example.com>, ops@example.com"),
                header("Cc", "crew@example.com"), header("Subject", "Re: Dock"),
                header("Message-ID", " <r2@venue.example> ")}},
              {"parts",
               {{{"mimeType", "text/html"},
                 {"body", {{"data", b64url("<p>ignored when plain text exists</p>")}}}},
                {{"mimeType", "text/plain"},
                 {"body", {{"data", b64url("Dock is 1.2 m high.\n")}}}}}}}}},
           {{"id", "m1"},
            {"internalDate", "1900000001000"},
            {"payload",
             {{"mimeType", "text/html"},
              {"headers", {header("From", "tm@example.com"), header("Subject", "Dock")}},
              {"body", {{"data", b64url("<p>Dock&nbsp;height?</p><p>A &amp; B</p>")}}}}}},
           {{"snippet", "no id: skipped"}},
       }}};
  const auto read = read_mailbox_thread(thread);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].id, "m1");
  // From HTML alone, the non-breaking space becomes a plain space, the paragraph break one newline
  // and "&amp;" an ampersand, with no newline left at the end.
  EXPECT_EQ(read[0].text, "Dock height?\nA & B");
  EXPECT_EQ(read[1].id, "m2");
  // The display name is dropped and the address lowercased.
  EXPECT_EQ(read[1].from, "rita@venue.example");
  EXPECT_EQ(read[1].to, (std::vector<std::string>{"tm@example.com", "ops@example.com"}));
  EXPECT_EQ(read[1].cc, (std::vector<std::string>{"crew@example.com"}));
  EXPECT_EQ(read[1].subject, "Re: Dock");
  EXPECT_EQ(read[1].message_id, "<r2@venue.example>");
  // The plain text part wins although the HTML part comes first, and its trailing newline is
  // trimmed.
  EXPECT_EQ(read[1].text, "Dock is 1.2 m high.");
  EXPECT_EQ(read[1].sent_ms, 1900000002000LL);

  // A null, an array and a "messages" that is not a list must each give an empty thread rather
  // than throw.
  for (const nlohmann::json &odd :
       {nlohmann::json(), nlohmann::json::array(), nlohmann::json{{"messages", "x"}}})
    EXPECT_TRUE(read_mailbox_thread(odd).empty()) << odd.dump();
}

} // namespace
