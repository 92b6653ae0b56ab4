#include "functions/analyze_tour_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quelvar::gateway::functions::authority_of;
using quelvar::gateway::functions::normalise_venues;
using quelvar::gateway::functions::parse_own_signed_url;

namespace {

const std::vector<std::string> kOwn{"127.0.0.1:54321", "api.quelvar.test"};

TEST(AnalyzeTourDocument, AcceptsOnlySignedAddressesOfThisGateway) {
  struct Case {
    const char *url;
    const char *object; // "<bucket>/<name>" or "" when refused
  };
  const Case cases[] = {
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/tour-routing/1-a.pdf?token=t.s",
       "uploads/tour-routing/1-a.pdf"},
      {"HTTPS://API.Quelvar.test/storage/v1/object/sign/uploads/a%20b.csv?token=t#x",
       "uploads/a b.csv"},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/a.pdf?download=&token=t",
       "uploads/a.pdf"},
      {"https://evil.test/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"http://127.0.0.1:54321@evil.test/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"http://127.0.0.1:543210/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"ftp://127.0.0.1:54321/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"http://127.0.0.1:54321/storage/v1/object/authenticated/uploads/a.pdf?token=t", ""},
      {"http://127.0.0.1:54321/x/storage/v1/object/sign/uploads/a.pdf?token=t", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/a.pdf", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/a.pdf?token=", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/nobucket/a.pdf?token=t", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/../secret?token=t", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads/%2e%2e/secret?token=t", ""},
      {"http://127.0.0.1:54321/storage/v1/object/sign/uploads?token=t", ""},
  };
  for (const auto &c : cases) {
    const auto link = parse_own_signed_url(c.url, kOwn);
    EXPECT_EQ(link ? link->bucket + "/" + link->name : "", c.object) << c.url;
    if (link) {
      EXPECT_EQ(link->token.substr(0, 1), "t") << c.url;
    }
  }
  EXPECT_FALSE(parse_own_signed_url(cases[0].url, {"", "other:1"})) << "an empty Host is no match";
}

TEST(AnalyzeTourDocument, AuthorityOfAnAddress) {
  EXPECT_EQ(authority_of("http://127.0.0.1:54321/auth/v1"), "127.0.0.1:54321");
  EXPECT_EQ(authority_of("https://api.quelvar.test"), "api.quelvar.test");
  EXPECT_EQ(authority_of("api.quelvar.test/auth/v1"), "");
}

TEST(AnalyzeTourDocument, VenueFieldsAreCleanedOneByOne) {
  struct Case {
    const char *field;
    nlohmann::json given;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {"country", "gb", "GB"},
      {"country", "UK", "GB"},
      {"country", "Germany", nullptr},
      {"country", 44, nullptr},
      {"date", "2028-02-29", "2028-02-29"},
      {"date", "2027-02-29", nullptr},
      {"date", "2031-04-31", nullptr},
      {"date", "2031-13-01", nullptr},
      {"date", "2031-03-01T20:00:00Z", "2031-03-01"},
      {"date", "2031-03-011", nullptr},
      {"date", "01/03/2031", nullptr},
      {"gross_fee", 1500.5, 1500.5},
      {"gross_fee", "£1,200.50", 1200.5},
      {"gross_fee", "about 1.2.3", 0},
      {"gross_fee", -10, 0},
      {"gross_fee", nullptr, 0},
      {"agent_commission_rate", "12.5%", 12.5},
      {"withholding_tax_rate", 130, 100},
      {"currency", " eur ", "EUR"},
      {"currency", "£", "GBP"},
      {"currency", "pounds", nullptr},
      {"deal_notes", nlohmann::json::array({"x"}), ""},
      {"city", "  Leeds \n", "Leeds"},
  };
  for (const auto &c : cases) {
    nlohmann::json venue{{"venue_name", "Hall"}};
    venue[c.field] = c.given;
    const auto out = normalise_venues({{"venues", {venue}}});
    ASSERT_EQ(out.size(), 1U) << c.field << " " << c.given.dump();
    EXPECT_EQ(out[0][c.field], c.expected) << c.field << " " << c.given.dump();
  }
}

TEST(AnalyzeTourDocument, AnswerShapes) {
  const nlohmann::json one{{"venue_name", "Hall"}, {"surprise", true}};
  const auto from_object = normalise_venues({{"venues", {one}}});
  const auto from_list = normalise_venues(nlohmann::json::array({one}));
  EXPECT_EQ(from_object, from_list) << "a bare list is read like {venues: [...]}";
  ASSERT_EQ(from_object.size(), 1U);
  EXPECT_EQ(from_object[0].size(), 11U) << "exactly the dialog's fields: " << from_object.dump();
  EXPECT_FALSE(from_object[0].contains("surprise"));
  for (const auto &answer :
       {nlohmann::json(nullptr), nlohmann::json("text"), nlohmann::json{{"venues", "none"}},
        nlohmann::json::object(), nlohmann::json{{"venues", {1, "x", nullptr, {{"city", ""}}}}}}) {
    EXPECT_EQ(normalise_venues(answer), nlohmann::json::array()) << answer.dump();
  }
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 600; ++i)
    many.push_back({{"city", "Leeds"}});
  EXPECT_EQ(normalise_venues(many).size(), quelvar::gateway::functions::kMaxDocumentVenues);
}

} // namespace
