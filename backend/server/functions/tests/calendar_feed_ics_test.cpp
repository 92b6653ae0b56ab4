#include "functions/calendar_feed_ics.hpp"
#include "functions/calendar_feed_token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quelvar::gateway::functions::build_calendar_feed;
using quelvar::gateway::functions::calendar_feed_token;
using quelvar::gateway::functions::FeedDay;
using quelvar::gateway::functions::ics_escape;
using quelvar::gateway::functions::ics_fold;

namespace {

TEST(CalendarFeedIcs, EscapesTextValues) {
  const std::pair<const char *, const char *> cases[] = {
      {"Hall; Leeds, UK", "Hall\\; Leeds\\, UK"},
      {"a\\b", "a\\\\b"},
      {"line\r\nnext\nlast", "line\\nnext\\nlast"},
      {"bell\x07", "bell"},
  };
  for (const auto &[in, want] : cases)
    EXPECT_EQ(ics_escape(in), want) << in;
}

TEST(CalendarFeedIcs, FoldsAt75OctetsWithoutSplittingCharacters) {
  const std::string line = "SUMMARY:" + std::string(70, 'x') + "é" + std::string(80, 'y');
  const std::string folded = ics_fold(line);
  std::size_t start = 0;
  std::string joined;
  while (start <= folded.size()) {
    const std::size_t end = folded.find("\r\n", start);
    const std::string part = folded.substr(start, end - start);
    EXPECT_LE(part.size(), 75u);
    joined += start == 0 ? part : part.substr(1);
    if (end == std::string::npos)
      break;
    start = end + 2;
  }
  EXPECT_EQ(joined, line);
  EXPECT_NE(folded.find("é"), std::string::npos) << "the two octets stay on one line";
}

TEST(CalendarFeedIcs, OneAllDayEventPerValidDate) {
  const std::vector<FeedDay> days{
      {"d1", "2026-12-31", "Paradiso", "Amsterdam", "NL", "show_day", "Winter Run", "Band"},
      {"d2", "2027-02-28", "", "", "", "travel_day", "Winter Run", ""},
      {"d3", "not a date", "Nowhere", "", "", "", "Winter Run", "Band"},
  };
  const std::string ics = build_calendar_feed(days, "20260101T000000Z");
  EXPECT_EQ(ics.rfind("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", 0), 0u);
  EXPECT_TRUE(ics.ends_with("END:VCALENDAR\r\n"));
  EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20261231\r\nDTEND;VALUE=DATE:20270101\r\n"),
            std::string::npos);
  EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20270228\r\nDTEND;VALUE=DATE:20270301\r\n"),
            std::string::npos);
  EXPECT_NE(ics.find("SUMMARY:Band — Paradiso\r\nLOCATION:Amsterdam\\, NL\r\n"), std::string::npos);
  EXPECT_NE(ics.find("SUMMARY:TBC\r\nDESCRIPTION:Winter Run · Travel\r\n"), std::string::npos);
  EXPECT_EQ(ics.find("d3@"), std::string::npos);
  std::size_t events = 0;
  for (std::size_t p = ics.find("BEGIN:VEVENT"); p != std::string::npos;
       p = ics.find("BEGIN:VEVENT", p + 1))
    ++events;
  EXPECT_EQ(events, 2u);
}

TEST(CalendarFeedToken, GenerationsGiveDifferentTokensAndTheFirstStaysAsIssuedBefore) {
  const std::string first = calendar_feed_token("secret", "user-1");
  EXPECT_EQ(first, calendar_feed_token("secret", "user-1", 0));
  EXPECT_NE(first, calendar_feed_token("secret", "user-1", 1));
  EXPECT_NE(first, calendar_feed_token("secret", "user-2"));
  EXPECT_NE(first, calendar_feed_token("other", "user-1"));
}

} // namespace
