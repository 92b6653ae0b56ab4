/*
 * Makes the invoke key from 16 random bytes and checks candidates against it. generate fills the
 * bytes and encodes them as text; matches compares that text without stopping at the first
 * difference.
 */
#include "invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "z85.hpp"

namespace quelvar::host {

InvokeKey InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A call may deliver fewer bytes than asked: after 10, the next asks for 6 at offset 10.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  return InvokeKey(z85_encode(bytes));
}

bool InvokeKey::matches(std::string_view candidate) const noexcept {
  // Length is not secret (always 20); the content comparison touches every byte.
  if (candidate.size() != text_.size()) {
    return false;
  }
  unsigned char diff = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    // Differing bits stay set: 'j' against 'J' leaves 0x20, whatever follows.
    diff |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  }
  return diff == 0;
}

} // namespace quelvar::host
