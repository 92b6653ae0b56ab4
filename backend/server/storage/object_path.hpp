// Object names inside a bucket. An object name becomes a file path under the bucket's
// folder, so it is checked before it touches the disk or the database.
//
// Invariants (every stored object name satisfies them):
//   P1. relative: no leading '/', no '\\', no segment "." or "..";
//   P2. no NUL or other control character, valid UTF-8;
//   P3. segments are non-empty ("a//b" is normalised to "a/b"), at most kMaxSegmentBytes each,
//       the whole name at most kMaxObjectNameBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace quelvar::gateway::storage {

inline constexpr std::size_t kMaxObjectNameBytes = 1024;
inline constexpr std::size_t kMaxSegmentBytes = 255;

struct PathError {
  std::string message; // shown to the client as the storage error message
};

// The normalised object name (P1-P3), or why it is refused. An empty name is refused
// unless `allow_empty` (list prefixes may be empty).
std::variant<std::string, PathError> normalise_object_path(std::string_view raw,
                                                           bool allow_empty = false);

// A stored object's name as it stands in an address: every byte but letters, digits, "-._~"
// and the "/" between segments percent-encoded, so a name holding "#", "?", "%" or blanks
// reaches its object instead of ending the path early.
std::string encode_object_path(std::string_view name);

} // namespace quelvar::gateway::storage
