/*
 * Checks how a join's config becomes channel bindings, which changes those bindings accept, and
 * which notification texts become change events at all. The binding tests build their changes
 * through the real notification parser, so the two halves are exercised together.
 */
#include "realtime/channel_binding.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::realtime;

namespace {

// Dereferences the parse result unchecked, so the arguments must form a valid notification: a
// lower-case table name and INSERT, UPDATE or DELETE.
ChangeEvent change(const char *table, const char *type) {
  return *parse_change_event(
      nlohmann::json{{"schema", "public"}, {"table", table}, {"type", type}, {"id", "row-1"}}
          .dump());
}

TEST(ChannelBinding, ParsesJoinConfigAndEchoesWhatTheClientSent) {
  // The counter is advanced by the parser: starting at 7, three bindings take 7, 8 and 9 and leave
  // 10 for the next join.
  int next = 7;
  const auto config = nlohmann::json::parse(R"({"postgres_changes":[
      {"event":"*","schema":"public","table":"tours"},
      {"event":"insert","schema":"public","table":"tours","filter":"artist_id=eq.a1"},
      {"event":"DELETE","schema":"public"}]})");
  auto parsed = parse_bindings(config, next);
  ASSERT_TRUE(std::holds_alternative<std::vector<ChannelBinding>>(parsed));
  const auto &b = std::get<std::vector<ChannelBinding>>(parsed);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(next, 10);
  // The reply keeps the client's own spelling "insert", although the same binding matches the
  // upper-case "INSERT" of a change below.
  EXPECT_EQ(b[1].reply_entry(), nlohmann::json::parse(R"({"id":8,"event":"insert","schema":"public",
      "table":"tours","filter":"artist_id=eq.a1"})"));
  EXPECT_FALSE(b[2].reply_entry().contains("table")); // absent stays absent

  // Holds a reference into the parsed vector, which must therefore outlive the cases.
  struct Case {
    const ChannelBinding &binding;
    ChangeEvent change;
    bool accepted;
  };
  const Case cases[] = {
      {b[0], change("tours", "UPDATE"), true},    {b[0], change("tasks", "UPDATE"), false},
      {b[1], change("tours", "INSERT"), true},    {b[1], change("tours", "DELETE"), false},
      {b[2], change("anything", "DELETE"), true}, {b[2], change("tours", "INSERT"), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.binding.accepts(c.change), c.accepted) << c.change.table << " " << c.change.type;
  }
}

TEST(ChannelBinding, RefusesBindingsItCannotServe) {
  // In order: an unknown event, a schema other than public, a table name with a quote, an
  // unsupported filter operator, an event that is not a string, and an object where the list
  // belongs.
  for (
      const char *bad : {
          R"({"postgres_changes":[{"event":"TRUNCATE","schema":"public","table":"t"}]})",
          R"({"postgres_changes":[{"event":"*","schema":"auth","table":"users"}]})",
          R"({"postgres_changes":[{"event":"*","schema":"public","table":"t\"; drop"}]})",
          R"({"postgres_changes":[{"event":"*","schema":"public","table":"t","filter":"x=like.y"}]})",
          R"({"postgres_changes":[{"event":5,"schema":"public","table":"t"}]})",
          R"({"postgres_changes":{"event":"*"}})",
      }) {
    int next = 1;
    EXPECT_TRUE(
        std::holds_alternative<BindingError>(parse_bindings(nlohmann::json::parse(bad), next)))
        << bad;
  }
}

TEST(ChangeEvent, AcceptsOnlyWellFormedNotifications) {
  EXPECT_TRUE(parse_change_event(
      R"({"schema":"public","table":"tours","type":"DELETE","id":"x","scope":{"artist_id":"a"}})"));
  // An upper-case letter in the table name is enough for refusal, and the id must be present and
  // non-empty.
  for (const char *bad : {
           R"({"schema":"public","table":"Tours","type":"INSERT","id":"x"})",
           R"({"schema":"public","table":"t;drop","type":"INSERT","id":"x"})",
           R"({"schema":"public","table":"tours","type":"TRUNCATE","id":"x"})",
           R"({"schema":"public","table":"tours","type":"INSERT","id":""})",
           R"({"schema":"public","table":"tours","type":"INSERT"})",
           "not json",
       }) {
    EXPECT_FALSE(parse_change_event(bad)) << bad;
  }
}

} // namespace
