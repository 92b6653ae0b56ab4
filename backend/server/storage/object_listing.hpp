// The answer of POST /object/list/<bucket>: the files and folders directly under a prefix.
// Pure: the route reads the candidate rows (already filtered by row security), this shapes
// them as the storage client expects.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace quelvar::gateway::storage {

inline constexpr std::size_t kMaxListLimit = 1000;

struct StoredObjectRow {
  std::string name; // full object name inside the bucket
  std::string id;
  std::string created_at;       // ISO-8601
  std::string updated_at;       // ISO-8601
  std::string last_accessed_at; // ISO-8601
  nlohmann::json metadata;      // {mimetype, size, ...}
};

struct ListOptions {
  std::string prefix;               // normalised folder ("" = bucket root)
  std::string search;               // entry names starting with this, ignoring case
  std::string sort_column = "name"; // name | created_at | updated_at | last_accessed_at
  bool descending = false;
  std::size_t limit = 100;
  std::size_t offset = 0;

  // From the request body {prefix, limit, offset, sortBy: {column, order}, search}; the prefix
  // must already be normalised by the caller. Unknown sort columns fall back to name.
  static ListOptions from_body(const nlohmann::json &body, std::string normalised_prefix);
};

// Folders (id null, metadata null) and files directly under the prefix, folders first, each
// group sorted, then offset and limit applied.
nlohmann::json list_entries(const std::vector<StoredObjectRow> &rows, const ListOptions &options);

} // namespace quelvar::gateway::storage
