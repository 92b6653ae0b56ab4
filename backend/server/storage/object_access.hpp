// Storage operations shared by the storage routes and the file server functions: each runs as
// the caller, so the row rules of storage.objects decide.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "../core/app_context.hpp"
#include "../core/claims.hpp"
#include "../core/pg.hpp"
#include "object_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvar::gateway::storage {

ObjectStore store_of(const AppContext &app);

// The relative signed address "/object/sign/<bucket>/<name>?token=..." valid `seconds`.
std::string signed_url(const AppContext &app, std::string_view bucket, const std::string &name,
                       std::int64_t seconds);

// Which of `names` the caller may read in `bucket`.
boost::asio::awaitable<std::vector<bool>> readable(AppContext &app, const Claims &claims,
                                                   const std::string &bucket,
                                                   const std::vector<std::string> &names);

// Stores `bytes` as <bucket>/<name> owned by the caller: the metadata row first (row security
// judges it), then the bytes, then COMMIT, so a failed write leaves nothing. The new object's
// id, or the database's refusal.
struct NewObject {
  std::string_view bucket;
  const std::string &name;
  const std::string &bytes;
  std::string content_type;
  std::string cache_control = "no-cache";
  bool upsert = false;
};
boost::asio::awaitable<std::variant<std::string, PgResult>>
store_object(AppContext &app, const Claims &claims, const NewObject &object);

} // namespace quelvar::gateway::storage
