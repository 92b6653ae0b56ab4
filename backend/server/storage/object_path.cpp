/*
 * Turns raw client text into the one form of an object name that disk and database share. The byte
 * checks run over the whole input first, then the name is rebuilt segment by segment, so the
 * result never needs a second pass.
 */
#include "object_path.hpp"

#include "../core/text.hpp"

#include <vector>

namespace quelvar::gateway::storage {

namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    // The lead byte tells how many continuation bytes follow; 0xC0 and 0xC1 are refused because
    // they could only start overlong forms of ASCII.
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    // A two-byte lead at index 0 needs size 2: with size 1, 0 + 1 >= 1 refuses it before s[i + k]
    // reads past the end.
    if (i + extra >= s.size())
      return false; // truncated sequence
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += extra + 1;
  }
  return true;
}

} // namespace

std::variant<std::string, PathError> normalise_object_path(std::string_view raw, bool allow_empty) {
  // P1: absolute names would escape the bucket folder.
  if (!raw.empty() && raw.front() == '/')
    return PathError{"Invalid key: absolute path"};
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F)
      return PathError{"Invalid key: control character"}; // P2
    if (ch == '\\')
      return PathError{"Invalid key: backslash"}; // P1
  }
  if (!valid_utf8(raw))
    return PathError{"Invalid key: not UTF-8"}; // P2

  std::string out;
  std::size_t start = 0;
  // With "a/" the last round starts at 2, equal to the size, and finds an empty segment that is
  // skipped.
  while (start <= raw.size()) {
    std::size_t end = raw.find('/', start);
    if (end == std::string_view::npos)
      end = raw.size();
    const std::string_view segment = raw.substr(start, end - start);
    start = end + 1;
    if (segment.empty())
      continue; // P3: collapse "//" and drop a trailing '/'
    if (segment == "." || segment == "..")
      return PathError{"Invalid key: relative segment"};
    if (segment.size() > kMaxSegmentBytes)
      return PathError{"Invalid key: segment too long"};
    if (!out.empty())
      out += '/';
    out += segment;
  }
  // Measured after collapsing, so doubled slashes don't count towards the limit.
  if (out.size() > kMaxObjectNameBytes)
    return PathError{"Invalid key: name too long"};
  if (out.empty() && !allow_empty)
    return PathError{"Invalid key: empty name"};
  return out;
}

std::string encode_object_path(std::string_view name) { return percent_encode(name, "/"); }

} // namespace quelvar::gateway::storage
