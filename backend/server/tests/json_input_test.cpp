/*
 * Checks the depth guard on JSON input. json_depth_within() judges the nesting of a text without
 * requiring valid JSON; parse_json() answers a discarded value for text that is too deep or
 * malformed.
 */
#include "core/json_input.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quelvar::gateway {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonInput, DepthIsCountedOutsideStringsOnly) {
  struct Case {
    const char *what;
    std::string text;
    bool within;
  };
  // In the escaped backslash case, taking the closing quote as escaped would hide the brackets in
  // a string and let them pass. In the last case, a count allowed below zero would start at -4 and
  // peak at kMaxJsonDepth - 3, within the bound.
  const Case cases[] = {
      {"flat object", R"({"a":1,"b":[1,2]})", true},
      {"exactly the bound", nested(kMaxJsonDepth), true},
      {"one past the bound", nested(kMaxJsonDepth + 1), false},
      {"objects count like arrays", std::string(kMaxJsonDepth + 1, '{'), false},
      {"siblings do not add up", nested(40) + "," + nested(40), true},
      {"brackets inside a string", "[\"" + std::string(500, '[') + "\"]", true},
      {"escaped quote keeps the string open", "[\"\\\"" + std::string(500, '{') + "\"]", true},
      {"escaped backslash closes it", "[\"\\\\\"" + nested(kMaxJsonDepth + 1), false},
      {"stray closers do not go negative", "]]]]" + nested(kMaxJsonDepth + 1), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(json_depth_within(c.text), c.within) << c.what;
}

TEST(JsonInput, ParseRefusesTooDeepBeforeBuildingAndKeepsOrdinaryValues) {
  // Deep enough to overflow the stack of a recursive walk if it were built.
  EXPECT_TRUE(parse_json(nested(1'000'000)).is_discarded());
  EXPECT_TRUE(parse_json("{\"a\":" + nested(100'000, '{', '}') + "}").is_discarded());
  EXPECT_TRUE(parse_json("{not json").is_discarded());
  const auto ok = parse_json(R"({"a":{"b":[1,{"c":"]]]"}]}})");
  ASSERT_FALSE(ok.is_discarded());
  EXPECT_EQ(ok["a"]["b"][1]["c"], "]]]");
  // The bound is inclusive for the parser as well.
  EXPECT_FALSE(parse_json(nested(kMaxJsonDepth)).is_discarded());
}

} // namespace
} // namespace quelvar::gateway
