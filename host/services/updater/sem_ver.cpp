/*
 * Parses a semantic version and orders two of them. parse() cuts the text from the right, build
 * metadata first, then the pre-release, and requires exactly three numbers in what remains.
 * Comparison goes from the numbers to the pre-release identifiers and stops at the first
 * difference. It relies on parse() having rejected malformed identifiers, and text_ takes no part,
 * so 1.0.0+a equals 1.0.0+b.
 */
#include "host/services/updater/sem_ver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quelvar::host::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> numeric(std::string_view s) {
  // No leading zeros ("01" is not a version number).
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value beyond 64 bits is refused here instead of wrapping.
  if (ec != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  return v;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// The callers' checks then reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) {
      return parts;
    }
    s.remove_prefix(at + 1);
  }
}

bool identifier_ok(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

} // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  v.text_ = std::string(text);
  std::string_view rest = text;
  // Must come before the search for '-', because build metadata may contain one: "1.0.0+a-b" has
  // no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (const auto id : split(rest.substr(plus + 1), '.')) {
      if (!identifier_ok(id)) {
        return std::nullopt;
      }
    }
    rest = rest.substr(0, plus);
  }
  // The first dash separates; later ones belong to an identifier, so "1.0.0-a-b" has the single
  // identifier "a-b".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto id : split(rest.substr(dash + 1), '.')) {
      // Rejects all-digit identifiers with leading zeros or too many digits, so in comparisons
      // numeric() fails just for identifiers that contain a non-digit.
      if (!identifier_ok(id) || (all_digits(id) && !numeric(id))) {
        return std::nullopt;
      }
      v.pre_.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) {
    return std::nullopt;
  }
  const auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  v.major_ = *major;
  v.minor_ = *minor;
  v.patch_ = *patch;
  return v;
}

std::strong_ordering SemVer::operator<=>(const SemVer &other) const {
  if (auto c =
          std::tie(major_, minor_, patch_) <=> std::tie(other.major_, other.minor_, other.patch_);
      c != 0) {
    return c;
  }
  // A release outranks any of its pre-releases.
  if (pre_.empty() || other.pre_.empty()) {
    // Compares booleans, where true is greater: 1.0.0 has no identifiers and so sorts above
    // 1.0.0-rc. Two releases come out equal.
    return pre_.empty() <=> other.pre_.empty();
  }
  for (std::size_t i = 0; i < std::min(pre_.size(), other.pre_.size()); ++i) {
    const auto a = numeric(pre_[i]), b = numeric(other.pre_[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    // Tests whether both are numbers, not whether they are nonzero. As numbers 9 sorts before 10,
    // which text order would reverse.
    if (a && b) {
      c = *a <=> *b;
    } else if (a || b) {
      c = a ? std::strong_ordering::less : std::strong_ordering::greater; // numbers sort first
    } else {
      // Plain character order, so upper-case letters sort before lower-case ones.
      c = pre_[i].compare(other.pre_[i]) <=> 0;
    }
    if (c != 0) {
      return c;
    }
  }
  // With all shared identifiers equal, the longer list is greater: 1.0.0-rc sorts before
  // 1.0.0-rc.1.
  return pre_.size() <=> other.pre_.size();
}

} // namespace quelvar::host::updater
