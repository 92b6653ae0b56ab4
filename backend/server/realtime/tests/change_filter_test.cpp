/*
 * Checks which filter texts parse and which rows a parsed filter then matches. Both tests run over
 * tables of cases, so new behaviour is covered by adding a row.
 */
#include "realtime/change_filter.hpp"

#include <gtest/gtest.h>

using quelvar::gateway::realtime::ChangeFilter;

namespace {

TEST(ChangeFilter, ParsesOnlyTheSupportedForms) {
  for (const char *ok : {"tour_id=eq.abc", "n=gt.5", "n=gte.5", "n=lt.5", "n=lte.5", "s=neq.x",
                         "id=in.(a,b,c)", "v=eq.a.b"}) {
    EXPECT_TRUE(ChangeFilter::parse(ok)) << ok;
  }
  for (const char *bad :
       {"", "tour_id", "=eq.x", "tour_id=like.x%", "tour_id=eqx", "id=in.a,b", "id=in.(a"}) {
    EXPECT_FALSE(ChangeFilter::parse(bad)) << bad;
  }
  // Only the first dot ends the operator, so a value may contain dots itself.
  EXPECT_EQ(ChangeFilter::parse("v=eq.a.b")->values.front(), "a.b");
}

TEST(ChangeFilter, MatchesRowsByValue) {
  // "price" is a string on purpose: 9.5 is below 10 as a number, but as text "9.5" sorts after
  // "10". The null and missing columns match nothing, not even neq.
  const nlohmann::json row{
      {"tour_id", "t-1"}, {"n", 10}, {"price", "9.5"}, {"flag", true}, {"gone", nullptr}};
  struct Case {
    const char *filter;
    bool expected;
  };
  const Case cases[] = {
      {"tour_id=eq.t-1", true},
      {"tour_id=eq.t-2", false},
      {"tour_id=neq.t-2", true},
      {"n=eq.10", true},
      {"n=eq.10.0", true},
      {"n=gt.9", true},
      {"n=gt.10", false},
      {"n=gte.10", true},
      {"n=lt.100", true},
      {"n=lte.9", false},
      {"price=lt.10", true},
      {"flag=eq.true", true},
      {"tour_id=in.(t-0,t-1)", true},
      {"tour_id=in.(t-0,t-2)", false},
      {"gone=eq.null", false},
      {"missing=eq.x", false},
      {"gone=neq.x", false},
  };
  for (const auto &c : cases) {
    const auto f = ChangeFilter::parse(c.filter);
    ASSERT_TRUE(f) << c.filter;
    EXPECT_EQ(f->matches(row), c.expected) << c.filter;
  }
}

} // namespace
