#pragma once
// Constants and the path hash shared by the packer (which writes store images) and the
// reader (`EmbeddedStore`). The layout these constants describe is documented as a table
// in embedded_store.hpp. Any change to the layout or to `hash_path` must bump
// `kFormatVersion`: generated sources assert it at compile time and images carry it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvar::store::format {

/// Version of the image layout and of the path hash.
inline constexpr std::uint32_t kFormatVersion = 1;

/// The first eight bytes of every image.
inline constexpr std::string_view kMagic{"QVSTORE\0", 8};

inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kDisplacementSize = 8;
inline constexpr std::size_t kEntrySize = 32;

// Header field offsets.
inline constexpr std::size_t kOffMagic = 0;
inline constexpr std::size_t kOffVersion = 8;
inline constexpr std::size_t kOffEntryCount = 12;
inline constexpr std::size_t kOffBucketCount = 16;
inline constexpr std::size_t kOffLongestPath = 20;
inline constexpr std::size_t kOffHashKey = 24;
inline constexpr std::size_t kOffImageSize = 32;
inline constexpr std::size_t kOffDisplacements = 40;
inline constexpr std::size_t kOffEntries = 48;
inline constexpr std::size_t kOffReserved = 56;

// Entry field offsets (relative to the entry).
inline constexpr std::size_t kEntPathOffset = 0;
inline constexpr std::size_t kEntPathLength = 4;
inline constexpr std::size_t kEntDataOffset = 8;
inline constexpr std::size_t kEntCompressedSize = 16;
inline constexpr std::size_t kEntDecodedSize = 24;

// The fields tile the header and the entry exactly; a new field means a new version.
static_assert(kOffReserved + 8 == kHeaderSize);
static_assert(kEntDecodedSize + 8 == kEntrySize);
static_assert(kHeaderSize % 8 == 0 && kEntrySize % 8 == 0 && kDisplacementSize % 8 == 0);

/// Keys per bucket the packer aims for; a bucket count of ceil(n / 5) keeps the
/// displacement search short while the table stays small.
inline constexpr std::size_t kKeysPerBucket = 5;

/// Longest key the packer accepts, in bytes. Requests longer than this cannot match a
/// key, which lets the reader decode request paths into a fixed buffer.
inline constexpr std::size_t kMaxPathLength = 1024;

/// The three 32-bit values one hash of a path yields: `g` picks the bucket, `f1` and
/// `f2` are combined with the bucket's displacement pair to give the slot.
struct PathHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

/// Finaliser of MurmurHash3: spreads every input bit over the whole word.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

/// Seeded hash of a key: FNV-1a over the bytes, then two finalisations.
constexpr PathHash hash_path(std::string_view path, std::uint64_t key) noexcept {
  std::uint64_t h = key ^ 0xcbf29ce484222325ULL;
  for (const char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h = mix64(h ^ path.size());
  const std::uint64_t h2 = mix64(h + 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h),
          static_cast<std::uint32_t>(h2)};
}

/// Slot of a key given its hash and its bucket's displacement pair (d1, d2).
constexpr std::uint32_t displace(const PathHash &h, std::uint32_t d1, std::uint32_t d2,
                                 std::uint32_t entry_count) noexcept {
  const std::uint64_t v = std::uint64_t{h.f1} + std::uint64_t{d1} * h.f2 + d2;
  return static_cast<std::uint32_t>(v % entry_count);
}

} // namespace quelvar::store::format
