/*
 * Treats every four bytes as one 32-bit number and writes it as five base-85 digits, which is
 * enough because 85^5 exceeds 2^32.
 */
#include "z85.hpp"

namespace quelvar::host {

namespace {
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                             ".-:+=^!/*?&<>()[]{}@%$#";
// The 85 symbols plus the literal's closing NUL.
static_assert(sizeof(kAlphabet) == 86, "Z85 has 85 symbols");
} // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return {};
  }
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Division yields the lowest digit first, so the group fills from the back: bytes 0, 1, 2, 3
    // make 66051, whose digits 0, 0, 9, 12, 6 give "009c6".
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

} // namespace quelvar::host
