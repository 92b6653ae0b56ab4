#pragma once
// Z85 (ZeroMQ base-85) encoding of byte strings whose length is a multiple of four.

#include <cstdint>
#include <span>
#include <string>

namespace quelvar::host {

/// Encodes `bytes` (length a multiple of 4): each 4-byte group, read big-endian, becomes
/// five characters, most significant first. Returns an empty text when the length is not
/// a multiple of 4 (Z85 has no padding).
std::string z85_encode(std::span<const std::uint8_t> bytes);

} // namespace quelvar::host
