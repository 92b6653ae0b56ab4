/*
 * Checks the two directions of an object's name. normalise_object_path() answers a variant, either
 * the cleaned name or a PathError, and a table gives the expectation for each raw name.
 * encode_object_path() turns a stored name into a URL path, tested by decoding it back.
 */
#include "core/http_types.hpp"
#include "storage/object_path.hpp"

#include <gtest/gtest.h>

#include <string>

using quelvar::gateway::storage::normalise_object_path;
using quelvar::gateway::storage::PathError;

namespace {

struct Case {
  std::string raw;
  bool allow_empty;
  const char *expected; // normalised name, or nullptr when refused
};

TEST(ObjectPath, NormalisesOrRefusesEachName) {
  const std::string long_segment(256, 'a');
  const std::string max_segment(255, 'a');
  // Eight segments of 200 characters plus a slash make 1608 characters. Each segment is short
  // enough by itself, so the whole length must be the reason for refusal.
  std::string too_long;
  for (int i = 0; i < 8; ++i)
    too_long += std::string(200, 'b') + "/";
  // Repeated and trailing slashes are dropped, but a leading one is refused, so /// fails even
  // where an empty name is allowed. One or two dots are refused as a whole segment, while three
  // are an ordinary name.
  const Case cases[] = {
      {"receipts/1700000000000-a.pdf", false, "receipts/1700000000000-a.pdf"},
      {"a//b///c", false, "a/b/c"},
      {"folder/", false, "folder"},
      {"Photo_1.jpg", false, "Photo_1.jpg"},
      {"caf\xC3\xA9/men\xC3\xBC.txt", false, "caf\xC3\xA9/men\xC3\xBC.txt"},
      {"..", false, nullptr},
      {"../secret", false, nullptr},
      {"a/../../b", false, nullptr},
      {"a/./b", false, nullptr},
      {"/etc/passwd", false, nullptr},
      {"a\\..\\b", false, nullptr},
      {std::string("a\0b", 3), false, nullptr},
      {"a\nb", false, nullptr},
      {"bad\xC3", false, nullptr},
      {"bad\xFF", false, nullptr},
      {"", false, nullptr},
      {"", true, ""},
      {"///", true, nullptr},
      {"folder//", true, "folder"},
      {long_segment, false, nullptr},
      {max_segment, false, max_segment.c_str()},
      {too_long, false, nullptr},
      {"...", false, "..."},
  };
  for (const auto &c : cases) {
    const auto result = normalise_object_path(c.raw, c.allow_empty);
    if (c.expected == nullptr) {
      EXPECT_TRUE(std::holds_alternative<PathError>(result)) << "accepted: " << c.raw;
    } else {
      // Stops the test on a refusal, since std::get would throw on the other alternative.
      ASSERT_TRUE(std::holds_alternative<std::string>(result)) << "refused: " << c.raw;
      EXPECT_EQ(std::get<std::string>(result), c.expected);
    }
  }
}

} // namespace

namespace {

// A name's address leads back to the same name: the characters that end or change a path
// ("#", "?", "%", blanks, non-ASCII) are encoded, the folders stay folders.
TEST(EncodeObjectPath, AddressesDecodeToTheirOwnName) {
  using quelvar::gateway::url_decode;
  using quelvar::gateway::storage::encode_object_path;
  EXPECT_EQ(encode_object_path("advance-responses/r1/ab-rider#2.pdf"),
            "advance-responses/r1/ab-rider%232.pdf");
  for (const std::string name : {"a/rider#2.pdf", "a/what?.pdf", "a/100%.pdf", "a/b c+d.pdf",
                                 "a/Zoë&Co=1.pdf", "plain/name-1_2.~x.pdf"}) {
    const std::string encoded = encode_object_path(name);
    // The percent sign is missing from this set because it starts each escape; the round trip
    // below covers a literal one, as in 100%.pdf.
    EXPECT_EQ(encoded.find_first_of("#? +&="), std::string::npos) << encoded;
    EXPECT_EQ(url_decode(encoded, false), name) << encoded;
  }
}

} // namespace
