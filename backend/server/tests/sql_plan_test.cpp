/*
 * Checks the SQL planned for REST requests against a small in-memory catalogue, without a
 * database. A query string is parsed by the request helper and planned by plan_read or plan_write,
 * which yields either a plan or an ApiError. The tests then look at the bound parameters, the
 * error code or telling fragments of the SQL text, so rewording those fragments in the planner
 * breaks them.
 */
#include "rest/catalogue.hpp"
#include "rest/rest_request.hpp"
#include "rest/sql_plan.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway;

namespace {

// A two-table schema: tours → artists.
Catalogue small_catalogue() {
  // Key type p is a primary key and f a foreign key; only the latter names a referenced table and
  // columns. The single foreign key, from tours.artist_id to artists.id, is what the embed tests
  // rely on in both directions.
  return Catalogue::from_json(nlohmann::json::parse(R"({
    "tables": ["artists", "tours"],
    "columns": [
      {"table": "artists", "name": "id", "type": "text", "category": "S", "not_null": true, "has_default": true},
      {"table": "artists", "name": "name", "type": "text", "category": "S", "not_null": true, "has_default": false},
      {"table": "tours", "name": "id", "type": "text", "category": "S", "not_null": true, "has_default": true},
      {"table": "tours", "name": "artist_id", "type": "text", "category": "S", "not_null": false, "has_default": false},
      {"table": "tours", "name": "name", "type": "text", "category": "S", "not_null": false, "has_default": false}
    ],
    "keys": [
      {"table": "artists", "name": "artists_pkey", "type": "p", "columns": ["id"], "ref_table": null, "ref_columns": null},
      {"table": "tours", "name": "tours_pkey", "type": "p", "columns": ["id"], "ref_table": null, "ref_columns": null},
      {"table": "tours", "name": "tours_artist_id_fkey", "type": "f", "columns": ["artist_id"], "ref_table": "artists", "ref_columns": ["id"]}
    ],
    "functions": []
  })"));
}

// Uses EXPECT because ASSERT needs a function returning void. If parsing failed, std::get then
// throws, which ends the calling test as a failure.
RestRequest request(const std::string &query, RestHeaders headers = {}) {
  auto parsed = parse_rest_request(query, headers);
  EXPECT_TRUE(std::holds_alternative<RestRequest>(parsed)) << query;
  return std::get<RestRequest>(parsed);
}

} // namespace

TEST(SqlPlan, CallerValuesAreBoundNeverSpliced) {
  const auto cat = small_catalogue();
  const std::string hostile = "x'); drop table tours; --";
  struct Case {
    std::string query;
    std::vector<std::string> params;
  } cases[] = {
      {"name=eq." + hostile, {hostile}},
      {"name=in.(\"" + hostile + "\",b)", {"{\"x'); drop table tours; --\",\"b\"}"}},
      {"or=(name.like.*a*,id.neq.7)", {"%a%", "7"}},
  };
  // An in list is bound as one parameter holding an array literal with quoted elements, not as one
  // parameter per value. The or case binds two, in the order written, with * already turned into
  // %.
  for (const auto &c : cases) {
    auto plan = plan_read(cat, *cat.table("tours"), request(c.query), 1000);
    ASSERT_TRUE(std::holds_alternative<ReadPlan>(plan)) << c.query;
    const auto &read = std::get<ReadPlan>(plan);
    EXPECT_EQ(read.rows.text.find("drop table"), std::string::npos) << c.query;
    // Must stop the test on a mismatch, because the loop below indexes the plan's parameters by
    // the expected count.
    ASSERT_EQ(read.rows.params.size(), c.params.size()) << c.query;
    for (std::size_t i = 0; i < c.params.size(); ++i)
      EXPECT_EQ(*read.rows.params[i], c.params[i]) << c.query;
  }
}

TEST(SqlPlan, UnknownNamesAreRejectedWithTheClientCodes) {
  const auto cat = small_catalogue();
  const auto &tours = *cat.table("tours");
  struct Case {
    std::string query;
    const char *code;
  } reads[] = {{"select=nope", "42703"},       {"nope=eq.1", "42703"},
               {"order=nope", "42703"},        {"select=id,profiles(id)", "PGRST200"},
               {"select=id,\"a b\"", "42703"}, {"select=\"x y\":id", "PGRST100"}};
  // These queries all parse, so the errors come from planning. An unknown column gives 42703
  // wherever it is used, and an embed with no matching relation gives PGRST200. A quoted name with
  // a space is merely an unknown column, but as an alias it is refused with PGRST100.
  for (const auto &c : reads) {
    auto plan = plan_read(cat, tours, request(c.query), 1000);
    ASSERT_TRUE(std::holds_alternative<ApiError>(plan)) << c.query;
    EXPECT_EQ(std::get<ApiError>(plan).code, c.code) << c.query;
  }
  auto write = plan_write(cat, tours, WriteKind::insert, request(""),
                          nlohmann::json::array({{{"id", "1"}, {"nope", 2}}}));
  ASSERT_TRUE(std::holds_alternative<ApiError>(write));
  EXPECT_EQ(std::get<ApiError>(write).code, "PGRST204");
  EXPECT_EQ(std::get<ApiError>(write).message,
            "Could not find the 'nope' column of 'tours' in the schema cache");
}

TEST(SqlPlan, EmbedsFollowForeignKeysBothWays) {
  const auto cat = small_catalogue();
  // tours holds the key, so each tour has at most one artist and the embed is a single object.
  auto to_one = plan_read(cat, *cat.table("tours"), request("select=id,artists(name)"), 1000);
  ASSERT_TRUE(std::holds_alternative<ReadPlan>(to_one));
  EXPECT_NE(std::get<ReadPlan>(to_one).rows.text.find("row_to_json"), std::string::npos);
  // The embed may also be named by its foreign key column, here artist_id, with band as the alias.
  auto by_column =
      plan_read(cat, *cat.table("tours"), request("select=id,band:artist_id(name)"), 1000);
  ASSERT_TRUE(std::holds_alternative<ReadPlan>(by_column));
  // From artists the same key is followed backwards, so the tours are gathered into an array.
  auto to_many = plan_read(cat, *cat.table("artists"), request("select=id,tours!inner(id)"), 1000);
  ASSERT_TRUE(std::holds_alternative<ReadPlan>(to_many));
  const auto &text = std::get<ReadPlan>(to_many).rows.text;
  EXPECT_NE(text.find("json_agg(_e)"), std::string::npos);
  EXPECT_NE(text.find("exists (select 1"), std::string::npos) << "inner embed filters parents";
  // The row cap bounds every read, whatever limit the caller asks for.
  auto capped = plan_read(cat, *cat.table("tours"), request("limit=999999"), 1000);
  // The space after 1000 keeps a longer number such as 10000 from matching.
  EXPECT_NE(std::get<ReadPlan>(capped).rows.text.find("limit 1000 "), std::string::npos);
}
