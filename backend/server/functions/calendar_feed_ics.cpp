/*
 * Builds the iCalendar text of the feed from plain rows, with no database or clock access.
 * build_calendar_feed walks the days in the given order, skips those all_day_span rejects and
 * writes each property through add_line, which folds it and ends it with CRLF. Row text passes
 * ics_escape before folding, since escaping adds characters that count towards the line length.
 */
#include "calendar_feed_ics.hpp"

#include <array>
#include <chrono>
#include <cstdio>

namespace quelvar::gateway::functions {

namespace {

// Counted in bytes, not characters, and without the CRLF.
constexpr std::size_t kMaxLineOctets = 75;

const std::array<std::pair<std::string_view, std::string_view>, 6> kDayTypes{{
    {"show_day", "Show"},
    {"travel_day", "Travel"},
    {"day_off", "Day Off"},
    {"rehearsal_day", "Rehearsal"},
    {"promo_day", "Promo"},
    {"festival_day", "Festival"},
}};

// An empty or unknown key also reads "Show", so a new day type needs an entry in kDayTypes to get
// its own label.
std::string_view day_type_label(std::string_view key) {
  for (const auto &[k, label] : kDayTypes)
    if (k == key)
      return label;
  return "Show";
}

// "YYYY-MM-DD" → the day and the day after as "YYYYMMDD", or false when it is no calendar date.
bool all_day_span(std::string_view date, std::string &start, std::string &end) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Only the first ten characters are read, so a longer value such as "2025-03-09T20:00" still
  // counts as its date.
  if (date.size() < 10 ||
      std::sscanf(std::string(date.substr(0, 10)).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    return false;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m},
                                        std::chrono::day{d}};
  // sscanf checks digits only; this is what rejects "2025-02-30".
  if (!ymd.ok())
    return false;
  // Going through sys_days carries over month and year ends: 2024-12-31 gives 20250101.
  const std::chrono::year_month_day next{std::chrono::sys_days{ymd} + std::chrono::days{1}};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", y, m, d);
  start = buf;
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(next.year()),
                static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
  end = buf;
  return true;
}

void add_line(std::string &out, std::string_view line) {
  out += ics_fold(line);
  out += "\r\n";
}

} // namespace

std::string ics_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';' || c == ',') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      // A CRLF pair is one line break, so its LF is skipped and a single \n is written.
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      // Other control characters are not allowed in TEXT.
    } else {
      out += c;
    }
  }
  return out;
}

std::string ics_fold(std::string_view line) {
  std::string out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte tells the length of the UTF-8 sequence, so the fold never falls inside a
    // character. The minimum below stops a sequence cut off at the end of the text from reading
    // past it.
    const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::size_t n = std::min(len, line.size() - i);
    if (width + n > kMaxLineOctets) {
      out += "\r\n ";
      // The blank that opens a continuation counts too. 100 ASCII characters become a line of 75
      // and one of a blank plus 25.
      width = 1;
    }
    out.append(line.substr(i, n));
    width += n;
    i += n;
  }
  return out;
}

std::string build_calendar_feed(const std::vector<FeedDay> &days, std::string_view stamp) {
  std::string out;
  add_line(out, "BEGIN:VCALENDAR");
  add_line(out, "VERSION:2.0");
  add_line(out, "PRODID:-//Quelvar Suite//Tour Calendar//EN");
  add_line(out, "CALSCALE:GREGORIAN");
  add_line(out, "METHOD:PUBLISH");
  add_line(out, "X-WR-CALNAME:Quelvar Tours");
  for (const FeedDay &day : days) {
    std::string start, end;
    if (!all_day_span(day.date, start, end))
      continue;
    const std::string title = !day.title.empty()  ? day.title
                              : !day.city.empty() ? day.city
                                                  : std::string("TBC");
    std::string place = day.city;
    if (!day.country.empty())
      place += (place.empty() ? "" : ", ") + day.country;
    add_line(out, "BEGIN:VEVENT");
    // Built from the row's id, so it stays the same on each fetch and calendar programs update the
    // event instead of adding another.
    add_line(out, "UID:" + ics_escape(day.id) + "@quelvar-suite");
    add_line(out, "DTSTAMP:" + std::string(stamp));
    add_line(out, "DTSTART;VALUE=DATE:" + start);
    // DTEND is exclusive for date values, hence the following day for a one-day event.
    add_line(out, "DTEND;VALUE=DATE:" + end);
    add_line(out,
             "SUMMARY:" +
                 ics_escape(day.artist_name.empty() ? title : day.artist_name + " — " + title));
    if (!place.empty())
      add_line(out, "LOCATION:" + ics_escape(place));
    add_line(out, "DESCRIPTION:" + ics_escape(day.tour_name + " · " +
                                              std::string(day_type_label(day.day_type))));
    // Keeps the all-day event from marking its day as busy.
    add_line(out, "TRANSP:TRANSPARENT");
    add_line(out, "END:VEVENT");
  }
  add_line(out, "END:VCALENDAR");
  return out;
}

} // namespace quelvar::gateway::functions
