/*
 * Connects the object rows in the database with the bytes on disk. Lookups and inserts run through
 * run_as, so the caller's own row security decides what is seen or stored. An SQL failure in
 * store_object is returned as a PgResult, while failed lookups and disk writes throw.
 */
#include "object_access.hpp"
#include "object_path.hpp"

#include "../core/jwt.hpp"
#include "../core/request_transaction.hpp"
#include "signed_url_token.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quelvar::gateway::storage {

ObjectStore store_of(const AppContext &app) { return ObjectStore(app.config.var_dir / "storage"); }

std::string signed_url(const AppContext &app, std::string_view bucket, const std::string &name,
                       std::int64_t seconds) {
  // `seconds` is a lifetime, and the token carries the moment it ends: at time 1000 with 60
  // seconds, 1060. The path is encoded for the URL, but the token signs the plain name.
  return "/object/sign/" + std::string(bucket) + "/" + encode_object_path(name) + "?token=" +
         sign_object_token(bucket, name, unix_now() + seconds, app.config.storage_signing_key);
}

boost::asio::awaitable<std::vector<bool>> readable(AppContext &app, const Claims &claims,
                                                   const std::string &bucket,
                                                   const std::vector<std::string> &names) {
  co_return co_await run_as(app.db, claims, [&](RequestTransaction &tx) {
    std::vector<bool> out;
    // One answer per name, in the same order, so callers can match them by index. A hidden object
    // and a missing one both give false.
    for (const auto &name : names) {
      const PgResult r = tx.exec("select 1 from storage.objects where bucket_id = $1 and name = $2",
                                 {bucket, name});
      if (!r.ok())
        throw std::runtime_error("object lookup failed: " + r.message());
      out.push_back(r.rows() > 0);
    }
    return out;
  });
}

boost::asio::awaitable<std::variant<std::string, PgResult>>
store_object(AppContext &app, const Claims &claims, const NewObject &object) {
  const nlohmann::json metadata{{"mimetype", object.content_type},
                                {"size", object.bytes.size()},
                                {"contentLength", object.bytes.size()},
                                {"cacheControl", object.cache_control}};
  // The upsert updates rather than does nothing on conflict, so "returning" yields the id for an
  // existing row too.
  const std::string sql =
      std::string(
          "insert into storage.objects (bucket_id, name, metadata) values ($1, $2, $3::jsonb) ") +
      (object.upsert ? "on conflict (bucket_id, name) do update set metadata = excluded.metadata, "
                       "last_accessed_at = now() "
                     : "") +
      "returning id::text";
  const auto store = store_of(app);
  co_return co_await run_as(
      app.db, claims, [&](RequestTransaction &tx) -> std::variant<std::string, PgResult> {
        PgResult r = tx.exec(sql, {std::string(object.bucket), object.name, metadata.dump()});
        // Returned before any bytes are written, so a refused insert leaves the disk untouched.
        if (!r.ok())
          return r;
        // Bytes first, commit second: a failed write rolls the metadata back.
        const std::string error = store.write(object.bucket, object.name, object.bytes);
        if (!error.empty())
          throw std::runtime_error(error);
        PgResult c = tx.commit();
        if (!c.ok())
          return c;
        return r.value(0, 0);
      });
}

} // namespace quelvar::gateway::storage
