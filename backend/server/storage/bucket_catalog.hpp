// The fixed set of storage buckets. Bucket names never come from a caller's string
// unchecked: every route looks its bucket up here first.
#pragma once

#include <optional>
#include <string_view>

namespace quelvar::gateway::storage {

struct BucketInfo {
  std::string_view id; // bucket id and folder name under $QUELVAR_VAR/storage
  bool is_public;      // public buckets serve /object/public/<bucket>/<path> without a token
};

// The bucket named `id`, or nothing when it is not one of ours.
std::optional<BucketInfo> find_bucket(std::string_view id);

} // namespace quelvar::gateway::storage
