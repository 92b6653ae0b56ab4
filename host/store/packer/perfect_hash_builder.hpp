#pragma once
// Build-time search for the store's perfect-hash index ("hash and displace"): keys are
// spread over buckets by one hash; each bucket, largest first, gets the first
// displacement pair that sends all its keys to free slots.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvar::store::packer {

struct PerfectHash {
  /// Seed of `format::hash_path`.
  std::uint64_t hash_key = 0;
  /// (d1, d2) per bucket; ceil(n / kKeysPerBucket) buckets, none for no keys.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  /// slot_of[i] is the slot of keys[i]; a permutation of 0..n-1.
  std::vector<std::uint32_t> slot_of;
};

/// Finds an index for `keys` (which must be unique; throws std::invalid_argument for a
/// duplicate, std::runtime_error if no seed works, which does not happen in practice).
/// Deterministic: the same keys give the same index.
PerfectHash build_perfect_hash(std::span<const std::string_view> keys);

} // namespace quelvar::store::packer
