#pragma once
// A bound on how deeply JSON from outside the program may nest, checked on the text before
// any value is built: building and freeing a value recurses once per level, so text nested
// thousands deep would exhaust the stack.

#include <cstddef>
#include <string_view>

namespace quelvar::host {

/// Deepest nesting of objects and arrays accepted in JSON from the page or the network.
inline constexpr std::size_t kMaxJsonDepth = 64;

/// True when no object or array in `text` is nested deeper than `max_depth` levels. Brackets
/// inside strings do not count. Looks at nothing else: malformed text is the parser's to refuse.
constexpr bool json_depth_within(std::string_view text,
                                 std::size_t max_depth = kMaxJsonDepth) noexcept {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i; // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        return false;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

} // namespace quelvar::host
