/*
 * Turns the text of an update manifest into an UpdateManifest for one platform, and checks that a
 * package's signed comment agrees with the version on offer. UpdateManifest::parse works from the
 * outside in: nesting depth, JSON object, top-level fields, then the platform entry; the first
 * problem ends it with a ManifestError. check_signed_version belongs to a later step, when the
 * signature has been verified and its comment is known. The functions keep no state between calls.
 */
#include "host/services/updater/update_manifest.hpp"

#include "host/services/json_depth.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace quelvar::host::updater {
namespace {

using nlohmann::json;

/// Reads `count` digits at `at`; -1 when any is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  // A range past the end also gives -1, so is_rfc3339 can call this before it has checked the
  // length.
  if (at + count > s.size()) {
    return -1;
  }
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
      return -1;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// `month` must be 1 to 12, since it indexes the table unchecked. 2000 and 2024 are leap years;
// 1900 is not, as it divides by 100 but not by 400.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// An absent key, a null and an empty text all come back as empty, so callers cannot tell them
// apart. `where` must end in a space, because the messages are built by appending to it.
std::string optional_text(const json &object, const char *key, const std::string &where) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    return {};
  }
  if (!it->is_string()) {
    throw ManifestError(where + key + " must be a text");
  }
  return it->get<std::string>();
}

std::string required_text(const json &object, const char *key, const std::string &where) {
  std::string value = optional_text(object, key, where);
  if (value.empty()) {
    throw ManifestError(where + "has no " + key);
  }
  return value;
}

} // namespace

void check_signed_version(std::string_view comment, const SemVer &offered, const SemVer &running) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string_view> named;
  std::size_t at = 0;
  while (at < comment.size()) {
    // Without a further separator find_first_of gives npos, which min cuts to the end of the text.
    // In "timestamp:1 version:1.2.1" the fields span 0 to 11 and 12 to 25, and `named` becomes
    // "1.2.1".
    const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
    const std::string_view field = comment.substr(at, end - at);
    if (field.starts_with(kField)) {
      if (named) {
        throw ManifestError("the package's signature names more than one version");
      }
      named = field.substr(kField.size());
    }
    at = end + 1;
  }
  if (!named) {
    throw ManifestError("the package's signature names no version");
  }
  if (*named != offered.text()) {
    throw ManifestError("the package is signed for version " + std::string(*named) +
                        ", not the offered version " + offered.text());
  }
  if (!(offered > running)) {
    throw ManifestError("version " + offered.text() + " is not newer than the running version " +
                        running.text());
  }
}

bool is_rfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // The length test comes first so that the indexing after it stays in range: 20 is the 19
  // characters up to the seconds plus a Z. The month is checked before days_in_month uses it, and
  // a -1 from digits fails the range tests. Second 60 admits a leap second.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') ||
      s[13] != ':' || s[16] != ':' || year < 0 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (s[at] == '.') {
    const std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
      ++at;
    }
    if (at == start) {
      return false;
    }
  }
  // For "2026-12-01T10:00:00.25+02:00" `at` is now 22 and the zone is "+02:00".
  const std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    return true;
  }
  const int zh = digits(zone, 1, 2), zm = digits(zone, 4, 2);
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' && zh >= 0 &&
         zh <= 23 && zm >= 0 && zm <= 59;
}

UpdateManifest UpdateManifest::parse(std::string_view text, std::string_view platform) {
  if (!json_depth_within(text)) {
    throw ManifestError("the update manifest is nested too deeply");
  }
  // With exceptions off, a syntax error gives a discarded value, which the next test catches.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    throw ManifestError("the update manifest is not a JSON object");
  }
  const std::string where = "the update manifest ";
  const std::string version_text = required_text(doc, "version", where);
  auto version = SemVer::parse(version_text);
  if (!version) {
    throw ManifestError(where + "version \"" + version_text + "\" is not a semantic version");
  }
  UpdateManifest m;
  m.version = std::move(*version);
  m.notes = optional_text(doc, "notes", where);
  if (std::string date = optional_text(doc, "pub_date", where); !date.empty()) {
    if (!is_rfc3339(date)) {
      throw ManifestError(where + "pub_date \"" + date + "\" is not a valid date");
    }
    m.pub_date = std::move(date);
  }
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    throw ManifestError(where + "has no platforms");
  }
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    throw ManifestError(where + "has no entry for platform " + std::string(platform));
  }
  const std::string entry_where = "the update manifest entry " + std::string(platform) + " ";
  m.url = required_text(*entry, "url", entry_where);
  m.signature = required_text(*entry, "signature", entry_where);
  // Moved last, because `platforms` and `entry` are iterators into `doc`.
  m.raw = std::move(doc);
  return m;
}

} // namespace quelvar::host::updater
