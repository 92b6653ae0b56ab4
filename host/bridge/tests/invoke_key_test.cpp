/*
 * Tests the Z85 encoder against fixed input and output pairs, then the call keys, whose text must
 * use the same alphabet. A generated key has no expected text to compare with, so it is checked
 * for length, symbols and repeats. Matching uses a fixed key instead, so that near misses can be
 * written by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/bridge/invoke_key.hpp"
#include "host/bridge/z85.hpp"

namespace quelvar::host {
namespace {

// Only membership is tested against this copy; the order of the encoder's symbols is held by the
// cases below.
constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesGroupsBigEndianMostSignificantFirst) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"}, // the reference vector
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "009c61o!#m2NH?C3>iWS"},
      {{}, ""},
      {{1, 2, 3}, ""}, // no padding in Z85: refused rather than misencoded
  };
  for (const auto &c : cases) {
    EXPECT_EQ(z85_encode(c.bytes), c.expected) << c.expected;
  }
}

TEST(InvokeKey, GeneratesDistinctTwentyCharacterZ85Keys) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto key = InvokeKey::generate();
    ASSERT_EQ(key.text().size(), 20u);
    EXPECT_EQ(key.text().find_first_not_of(kZ85Alphabet), std::string::npos) << key.text();
    seen.insert(key.text());
  }
  // A set drops repeats, so a single duplicate among the 64 keys would leave 63 here.
  EXPECT_EQ(seen.size(), 64u);
}

TEST(InvokeKey, MatchesOnlyTheExactKey) {
  const auto key = InvokeKey::from_text("abcdefghij0123456789");
  struct Case {
    std::string candidate;
    bool matches;
  };
  // The wrong candidates of equal length differ at one end only, which catches a comparison that
  // skips the first or last byte.
  const std::vector<Case> cases = {
      {"abcdefghij0123456789", true},
      {"abcdefghij012345678", false},   // prefix
      {"abcdefghij01234567890", false}, // longer
      {"Abcdefghij0123456789", false},  // first byte differs
      {"abcdefghij0123456788", false},  // last byte differs
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(key.matches(c.candidate), c.matches) << c.candidate;
  }
}

} // namespace
} // namespace quelvar::host
