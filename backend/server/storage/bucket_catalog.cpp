#include "bucket_catalog.hpp"

#include <array>

namespace quelvar::gateway::storage {

namespace {
// `uploads` holds receipts and private files (read back through signed URLs);
// `attachments` and `venue-specs` hold documents meant to be shared by link.
constexpr std::array<BucketInfo, 3> kBuckets{{
    {"uploads", false},
    {"attachments", true},
    {"venue-specs", true},
}};
} // namespace

std::optional<BucketInfo> find_bucket(std::string_view id) {
  for (const auto &bucket : kBuckets) {
    if (bucket.id == id)
      return bucket;
  }
  return std::nullopt;
}

} // namespace quelvar::gateway::storage
