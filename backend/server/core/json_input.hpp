// Shared core header: JSON that arrives from outside the gateway (request bodies, realtime
// frames, tokens, provider answers, stored rows) is parsed only through here.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace quelvar::gateway {

// Deepest nesting of arrays and objects accepted from outside. The front end's deepest value
// (a record holding a JSON column of a few levels) stays far below it; a value nested
// ~100,000 levels would exhaust the stack of whatever walks it afterwards.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when no array or object in `text` opens more than `max_depth` levels deep. Counts
// brackets outside string literals only; says nothing else about validity. Linear, no recursion.
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Parses `text` without exceptions. Too deep (checked before any value is built) or invalid:
// a discarded value (is_discarded()), which every caller already answers as invalid JSON.
nlohmann::json parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

} // namespace quelvar::gateway
