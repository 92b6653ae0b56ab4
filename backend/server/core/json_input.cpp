/*
 * Measures the nesting of JSON text in one pass before parsing it, so text nested too deeply never
 * reaches the parser and yields a discarded value, just as malformed text does.
 */
#include "json_input.hpp"

namespace quelvar::gateway {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    // Brackets inside strings do not nest, and an escaped quote does not end the string.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
    case '"':
      in_string = true;
      break;
    case '[':
    case '{':
      // With max_depth 2, "[[1]]" passes and "[[[" stops here.
      if (++depth > max_depth)
        return false;
      break;
    case ']':
    case '}':
      // An unbalanced close makes the text invalid; the parser reports that.
      if (depth > 0)
        --depth;
      break;
    default:
      break;
    }
  }
  return true;
}

nlohmann::json parse_json(std::string_view text, std::size_t max_depth) {
  if (!json_depth_within(text, max_depth))
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, false);
}

} // namespace quelvar::gateway
