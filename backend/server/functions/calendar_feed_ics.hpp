// The calendar feed's document: one all-day event per tour date, as an RFC 5545 iCalendar
// stream (CRLF line ends, TEXT values escaped, lines folded at 75 octets without splitting a
// UTF-8 sequence).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::functions {

// One tour date as the feed shows it. `date` is "YYYY-MM-DD"; rows without a valid date are
// left out of the document.
struct FeedDay {
  std::string id;
  std::string date;
  std::string title; // the date's name, else its venue name; may be empty
  std::string city;
  std::string country;
  std::string day_type;
  std::string tour_name;
  std::string artist_name;
};

// `stamp` is the DTSTAMP value (UTC, "YYYYMMDDTHHMMSSZ").
std::string build_calendar_feed(const std::vector<FeedDay> &days, std::string_view stamp);

// A TEXT value with backslash, semicolon, comma and line breaks escaped.
std::string ics_escape(std::string_view text);

// `line` folded to lines of at most 75 octets, each continuation starting with one blank.
std::string ics_fold(std::string_view line);

} // namespace quelvar::gateway::functions
