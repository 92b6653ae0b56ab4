/*
 * Finds a table of exactly n slots in which n distinct keys each get their own slot.
 * build_perfect_hash refuses duplicates, then passes a fixed sequence of seeds to try_seed until
 * one succeeds. try_seed groups keys into buckets and searches, bucket by bucket, for a
 * displacement pair that fits the slots still free. Bucket choice and slot formula must match
 * those used at lookup, or stored keys would not be found.
 */
#include "host/store/packer/perfect_hash_builder.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>

#include "host/store/store_format.hpp"

namespace quelvar::store::packer {
namespace {

namespace f = format;

constexpr int kSeedAttempts = 64;

/// Places every bucket for one seed, or gives up when a bucket finds no pair.
std::optional<PerfectHash> try_seed(std::span<const std::string_view> keys, std::uint64_t seed) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  // Rounds up: 11 keys give (11 + 4) / 5 = 3 buckets. The caller has already handled zero keys, so
  // this is at least 1 and the modulo below is valid.
  const std::uint32_t bucket_count = (n + f::kKeysPerBucket - 1) / f::kKeysPerBucket;
  std::vector<f::PathHash> hashes(n);
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = f::hash_path(keys[i], seed);
    buckets[hashes[i].g % bucket_count].push_back(i);
  }
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0u);
  // Large buckets need several free slots at once, so they go first while the table is emptiest.
  // The stable sort keeps equal sizes in bucket order, which makes the result deterministic.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHash result{seed, std::vector<std::pair<std::uint32_t, std::uint32_t>>(bucket_count),
                     std::vector<std::uint32_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> trial;
  for (const std::uint32_t b : order) {
    const auto &members = buckets[b];
    if (members.empty()) {
      continue;
    }
    bool placed = false;
    // Slots are taken modulo n, so larger displacements would only repeat these. With n = 7, f1 =
    // 10, f2 = 3 and the pair (2, 1), the slot is (10 + 6 + 1) % 7 = 3.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        trial.clear();
        for (const std::uint32_t k : members) {
          const std::uint32_t slot = f::displace(hashes[k], d1, d2, n);
          if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
            break;
          }
          trial.push_back(slot);
        }
        // A collision leaves trial shorter than the bucket. Slots are marked taken only on a full
        // fit, so a rejected pair leaves no trace.
        if (trial.size() == members.size()) {
          for (std::size_t j = 0; j < members.size(); ++j) {
            taken[trial[j]] = true;
            result.slot_of[members[j]] = trial[j];
          }
          result.displacements[b] = {d1, d2};
          placed = true;
        }
      }
    }
    if (!placed) {
      return std::nullopt;
    }
  }
  return result;
}

} // namespace

PerfectHash build_perfect_hash(std::span<const std::string_view> keys) {
  std::unordered_set<std::string_view> seen;
  for (const auto k : keys) {
    if (!seen.insert(k).second) {
      throw std::invalid_argument("duplicate store path \"" + std::string(k) + "\"");
    }
  }
  if (keys.empty()) {
    return {};
  }
  // Two equal hashes in one bucket can never be separated, so a failure moves to the
  // next seed; seeds are a fixed sequence so builds are reproducible.
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
    const std::uint64_t seed = f::mix64(0x51564c5354524eULL + static_cast<std::uint64_t>(attempt));
    if (auto found = try_seed(keys, seed)) {
      return std::move(*found);
    }
  }
  throw std::runtime_error("no perfect hash found for " + std::to_string(keys.size()) + " paths");
}

} // namespace quelvar::store::packer
