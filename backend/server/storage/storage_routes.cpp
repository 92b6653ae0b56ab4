/*
 * Answers the storage requests under /storage/v1. handle strips the path piece by piece,
 * parse_target turns the remainder into a known bucket and a normalised name, and one coroutine
 * per operation does the work. Metadata rows are read and changed as the caller, while the bytes
 * go through ObjectStore. Public and signed downloads branch off before a failed login is refused;
 * a signed one reads its row without the caller's claims, once its token has been verified.
 */
#include "storage_routes.hpp"
#include "../core/json_input.hpp"
#include "../core/request_transaction.hpp"
#include "object_access.hpp"

#include "bucket_catalog.hpp"
#include "multipart_form.hpp"
#include "object_listing.hpp"
#include "object_path.hpp"
#include "object_store.hpp"
#include "signed_url_token.hpp"
#include "storage_reply.hpp"

#include "../core/jwt.hpp"
#include "../core/log.hpp"
#include "../core/request_transaction.hpp"

#include <optional>
#include <stdexcept>

namespace quelvar::gateway {

namespace {

using storage::readable;
using storage::signed_url;
using storage::storage_error;
using storage::store_of;

// Registered with the router and cut off by its length in handle, so both have to use this
// constant.
constexpr std::string_view kPrefix = "/storage/v1";
// Largest file accepted in one upload.
constexpr std::size_t kMaxUploadBytes = 50 * 1024 * 1024;

// Columns of a listed or removed object, with ISO-8601 times.
constexpr const char *kObjectColumns =
    "name, id::text, to_char(created_at at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "to_char(updated_at at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "to_char(last_accessed_at at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
    "metadata::text";

// The indexes follow the column order of kObjectColumns and the field order of StoredObjectRow: 0
// is the name, 2 to 4 are the times, 5 is the metadata text. Changing one means changing all
// three.
storage::StoredObjectRow row_of(const PgResult &r, int i) {
  return {r.value(i, 0), r.value(i, 1), r.value(i, 2),
          r.value(i, 3), r.value(i, 4), parse_json(r.value(i, 5))};
}

// The caller's claims; a request without a token acts as the anonymous role.
std::optional<Claims> caller_claims(const HandlerInput &in) {
  if (in.auth.claims)
    return in.auth.claims;
  // A failed login gives no claims instead of anonymous ones. handle answers it with 401, except
  // on the public branch, which falls back to default claims.
  if (!in.auth.error.empty())
    return std::nullopt;
  return Claims{};
}

// The name is empty only where parse_target was told it is optional.
struct ObjectTarget {
  storage::BucketInfo bucket;
  std::string name;
};

// "<bucket>/<name...>" (still percent-encoded) → a known bucket and a clean name, or the error
// answer. `name_optional` allows a bare bucket (list, sign many, remove).
std::variant<ObjectTarget, Response> parse_target(const Request &req, std::string_view rest,
                                                  bool name_optional = false) {
  // Decoding comes before the split and the checks, so "docs%2Fa.txt" is bucket "docs" with name
  // "a.txt", and an encoded ".." is seen as what it is.
  const std::string decoded = url_decode(rest, false);
  const auto slash = decoded.find('/');
  // Without a slash `slash` is npos, and substr takes the whole text as the bucket.
  const std::string bucket_id = decoded.substr(0, slash);
  const auto bucket = storage::find_bucket(bucket_id);
  if (!bucket)
    return storage_error(req, http::status::not_found, "Bucket not found", "Bucket not found");
  // "docs" and "docs/" both end up with an empty name; `name_optional` decides whether that is
  // accepted.
  const std::string raw = slash == std::string::npos ? std::string{} : decoded.substr(slash + 1);
  auto name = storage::normalise_object_path(raw, name_optional);
  if (auto *e = std::get_if<storage::PathError>(&name)) {
    return storage_error(req, http::status::bad_request, "InvalidKey", e->message);
  }
  return ObjectTarget{*bucket, std::get<std::string>(std::move(name))};
}

// Maps the SQLSTATE of a refused statement to a client answer: 23505 is a unique violation, 42501
// insufficient privilege, which row security also raises, and 23514 a failed check constraint. For
// any other state the client gets a generic 500, without the database's own text.
Response from_pg_failure(const Request &req, const PgResult &r) {
  const std::string state = r.sqlstate();
  if (state == "23505")
    return storage_error(req, http::status::conflict, "Duplicate", "The resource already exists");
  if (state == "42501")
    return storage_error(req, http::status::forbidden, "Unauthorized",
                         "new row violates row-level security policy");
  if (state == "23514")
    return storage_error(req, http::status::bad_request, "InvalidKey", "Invalid key");
  fail("storage statement", r.message());
  return storage_error(req, http::status::internal_server_error, "internal", "Internal error");
}

// ─── Upload ──────────────────────────────────────────────────────────────────────────────────
boost::asio::awaitable<Response> upload(const HandlerInput &in, const Claims &claims,
                                        const ObjectTarget &target) {
  const Request &req = in.req;
  std::string bytes;
  std::string content_type = header_value(req, "content-type");
  std::string cache_control = header_value(req, "cache-control");
  // A form upload takes the bytes and type from its file part, since the request's own content
  // type only describes the form. Any other body is stored as it came.
  if (const auto boundary = storage::multipart_boundary(content_type)) {
    const auto parts = storage::parse_multipart(req.body(), *boundary);
    const storage::FormPart *file = parts ? storage::file_part(*parts) : nullptr;
    if (file == nullptr)
      co_return storage_error(req, http::status::bad_request, "InvalidRequest", "No file in form");
    bytes = file->data;
    content_type = file->content_type.empty() ? "application/octet-stream" : file->content_type;
    // The form field holds seconds: "3600" becomes "max-age=3600" and replaces the header's value.
    // If the field is repeated, the last one wins.
    for (const auto &p : *parts)
      if (p.name == "cacheControl")
        cache_control = "max-age=" + p.data;
  } else {
    bytes = req.body();
    if (content_type.empty())
      content_type = "text/plain;charset=UTF-8";
  }
  if (claims.role == "anon") {
    co_return storage_error(req, http::status::forbidden, "Unauthorized",
                            "new row violates row-level security policy");
  }
  // PUT implies overwriting; with POST the client has to send x-upsert as exactly "true".
  const bool upsert = req.method() == http::verb::put || header_value(req, "x-upsert") == "true";
  // NewObject only refers to the name and bytes, so both have to outlive the co_await below;
  // `bytes` lives in this coroutine's frame and the name in the caller's.
  const storage::NewObject object{target.bucket.id,
                                  target.name,
                                  bytes,
                                  content_type,
                                  cache_control.empty() ? "no-cache" : cache_control,
                                  upsert};
  auto outcome = co_await storage::store_object(in.app, claims, object);
  // The variant holds either the new id or the database's refusal, which from_pg_failure turns
  // into a status.
  if (auto *failure = std::get_if<PgResult>(&outcome))
    co_return from_pg_failure(req, *failure);
  co_return json_response(
      req, http::status::ok,
      nlohmann::json{{"Id", std::get<std::string>(outcome)},
                     {"Key", std::string(target.bucket.id) + "/" + target.name}});
}

// ─── Download ────────────────────────────────────────────────────────────────────────────────
// Reads an object the caller may see (row security), or any object when `claims` is null (the
// caller holds a valid signed token for it).
boost::asio::awaitable<Response> download(const HandlerInput &in, const Claims *claims,
                                          const ObjectTarget &target) {
  // coalesce keeps two cases apart: a row without a mimetype gives "", which bytes_response serves
  // as application/octet-stream, while no row at all gives nullopt and a 404.
  const std::string sql = "select coalesce(metadata->>'mimetype', '') from storage.objects "
                          "where bucket_id = $1 and name = $2";
  const std::vector<PgParam> params{std::string(target.bucket.id), target.name};
  auto read_meta = [](const PgResult &r) -> std::optional<std::string> {
    // Thrown, so that a database failure is not reported as a missing object.
    if (!r.ok())
      throw std::runtime_error("object lookup failed: " + r.message());
    if (r.rows() == 0)
      return std::nullopt;
    return r.value(0, 0);
  };
  std::optional<std::string> mimetype;
  // The claims pointer picks the connection: with claims the query runs in a transaction under the
  // caller's row rules, with null it runs on the service connection. Pass null only after the
  // request has been authorised some other way, as download_signed does.
  if (claims != nullptr) {
    mimetype = co_await run_as(in.app.db, *claims, [&](RequestTransaction &tx) {
      return read_meta(tx.exec(sql, params));
    });
  } else {
    mimetype = co_await run_on(in.app.service,
                               [&](PgConn &conn) { return read_meta(conn.exec(sql, params)); });
  }
  // A row hidden by row security looks the same as one that doesn't exist, so both answer 404.
  if (!mimetype)
    co_return storage_error(in.req, http::status::not_found, "not_found", "Object not found");
  const auto store = store_of(in.app);
  // The file is read on a worker thread to keep the event loop free. Capturing by reference works
  // because this frame stays suspended until the read is done.
  auto bytes = co_await run_blocking(in.app.db.workers(),
                                     [&] { return store.read(target.bucket.id, target.name); });
  // The row can exist while its file doesn't, for instance when a removal lands between the two
  // reads.
  if (!bytes)
    co_return storage_error(in.req, http::status::not_found, "not_found", "Object not found");
  co_return storage::bytes_response(in.req, std::move(*bytes), *mimetype);
}

// Here the token replaces the caller's identity. It is checked against the bucket and name of this
// very request, so one issued for another object stops with 400 before any row or file is read.
boost::asio::awaitable<Response> download_signed(const HandlerInput &in,
                                                 const ObjectTarget &target) {
  std::string token;
  // If the query repeats the parameter, the last token is used.
  for (const auto &p : parse_query(in.query))
    if (p.key == "token")
      token = p.value;
  if (token.empty())
    co_return storage_error(in.req, http::status::bad_request, "InvalidJWT", "Missing token");
  const auto check = storage::verify_object_token(token, target.bucket.id, target.name, unix_now(),
                                                  in.app.config.storage_signing_key);
  if (check.status != storage::TokenStatus::ok) {
    co_return storage_error(in.req, http::status::bad_request, "InvalidJWT",
                            std::string(storage::token_status_message(check.status)));
  }
  co_return co_await download(in, nullptr, target);
}

// ─── Signed URLs ─────────────────────────────────────────────────────────────────────────────
std::optional<std::int64_t> lifetime_of(const nlohmann::json &body) {
  // find gives end() for a body that is not an object, so such a body counts as having no
  // lifetime.
  const auto it = body.find("expiresIn");
  if (it == body.end() || !it->is_number())
    return std::nullopt;
  const double seconds = it->get<double>();
  // The range is tested on the double, because casting one outside the int64 range is undefined.
  // 0.5 is refused, 60.9 is cut to 60, and the upper bound is 31536000. The negated comparison
  // would refuse NaN too.
  if (!(seconds >= 1) || seconds > static_cast<double>(storage::kMaxSignedUrlSeconds))
    return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

// One text for both cases, so the answer doesn't tell the caller which of them applies.
constexpr std::string_view kNoAccess =
    "Either the object does not exist or you do not have access to it";

// Signs either the single object named in the path or, for a bare bucket, each entry of `paths`.
// The single form fails as a whole with 404, while the list form answers 200 and reports errors
// per entry.
boost::asio::awaitable<Response> sign(const HandlerInput &in, const Claims &claims,
                                      const ObjectTarget &target, const nlohmann::json &body) {
  if (in.app.config.storage_signing_key.empty()) {
    co_return storage_error(in.req, http::status::internal_server_error, "internal",
                            "Storage signing key is not configured");
  }
  const auto seconds = lifetime_of(body);
  if (!seconds)
    co_return storage_error(in.req, http::status::bad_request, "InvalidRequest",
                            "expiresIn must be a positive number of seconds");
  if (!target.name.empty()) {
    const std::vector<std::string> one{target.name};
    const std::string bucket(target.bucket.id);
    // Signing needs read access now, because the later download no longer looks at the caller's
    // rights.
    const auto ok = co_await readable(in.app, claims, bucket, one);
    if (!ok.front())
      co_return storage_error(in.req, http::status::not_found, "not_found", "Object not found");
    co_return json_response(
        in.req, http::status::ok,
        nlohmann::json{{"signedURL", signed_url(in.app, target.bucket.id, target.name, *seconds)}});
  }
  const auto paths = body.find("paths");
  if (paths == body.end() || !paths->is_array()) {
    co_return storage_error(in.req, http::status::bad_request, "InvalidRequest",
                            "paths is required");
  }
  std::vector<std::string> names;
  std::vector<std::string> errors;
  for (const auto &p : *paths) {
    // An entry that is not a string becomes "", which is refused as an empty name.
    auto name =
        storage::normalise_object_path(p.is_string() ? p.get<std::string>() : std::string{});
    // A bad entry still takes a slot, so names, errors and the access results share one index: for
    // ["a.txt", "../b"] the names are "a.txt" and "", the errors "" and "Invalid key".
    names.push_back(std::holds_alternative<std::string>(name) ? std::get<std::string>(name)
                                                              : std::string{});
    errors.push_back(std::holds_alternative<std::string>(name) ? std::string{} : "Invalid key");
  }
  const std::string bucket(target.bucket.id);
  const auto ok = co_await readable(in.app, claims, bucket, names);
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Echoed as the client sent it, so it can match answers to its request: "a//b.txt" comes back
    // unchanged although the signed address names "a/b.txt".
    const nlohmann::json path = (*paths)[i];
    if (!errors[i].empty() || !ok[i]) {
      const std::string message = errors[i].empty() ? std::string(kNoAccess) : errors[i];
      out.push_back({{"error", message}, {"path", path}, {"signedURL", nullptr}});
    } else {
      out.push_back({{"error", nullptr},
                     {"path", path},
                     {"signedURL", signed_url(in.app, target.bucket.id, names[i], *seconds)}});
    }
  }
  co_return json_response(in.req, http::status::ok, out);
}

// ─── List and remove ─────────────────────────────────────────────────────────────────────────
boost::asio::awaitable<Response> list(const HandlerInput &in, const Claims &claims,
                                      const ObjectTarget &target, const nlohmann::json &body) {
  // A missing or non-string prefix lists the bucket root. The folder comes from the body alone; a
  // name in the request path is not used.
  std::string raw_prefix = body.is_object() && body.contains("prefix") && body["prefix"].is_string()
                               ? body["prefix"].get<std::string>()
                               : std::string{};
  auto prefix = storage::normalise_object_path(raw_prefix, true);
  if (auto *e = std::get_if<storage::PathError>(&prefix))
    co_return storage_error(in.req, http::status::bad_request, "InvalidKey", e->message);
  const auto options = storage::ListOptions::from_body(body, std::get<std::string>(prefix));
  // The slash at the end keeps "docs" from matching "docs2/x.txt".
  const std::string lead = options.prefix.empty() ? std::string{} : options.prefix + "/";
  auto rows = co_await run_as(in.app.db, claims, [&](RequestTransaction &tx) {
    // Comparing with left() takes the folder name literally, where LIKE would read "%" and "_" as
    // wildcards; an empty lead matches every row of the bucket. The query sets no limit, because
    // paging counts folded entries and a single folder may stand for many rows.
    const PgResult r = tx.exec(std::string("select ") + kObjectColumns +
                                   " from storage.objects where bucket_id = $1 and "
                                   "left(name, length($2)) = $2",
                               {std::string(target.bucket.id), lead});
    if (!r.ok())
      throw std::runtime_error("list failed: " + r.message());
    std::vector<storage::StoredObjectRow> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(row_of(r, i));
    return out;
  });
  co_return json_response(in.req, http::status::ok, storage::list_entries(rows, options));
}

// Deletes the rows named in `prefixes` in one transaction, then their files. Despite the field's
// name each entry is an exact object name: "docs" doesn't remove "docs/a.txt".
boost::asio::awaitable<Response> remove(const HandlerInput &in, const Claims &claims,
                                        const ObjectTarget &target, const nlohmann::json &body) {
  const auto prefixes = body.find("prefixes");
  if (!body.is_object() || prefixes == body.end() || !prefixes->is_array()) {
    co_return storage_error(in.req, http::status::bad_request, "InvalidRequest",
                            "prefixes is required");
  }
  std::vector<std::string> names;
  for (const auto &p : *prefixes) {
    auto name =
        storage::normalise_object_path(p.is_string() ? p.get<std::string>() : std::string{});
    // Unlike the signed list, one bad name refuses the whole request, before any row is deleted.
    if (auto *e = std::get_if<storage::PathError>(&name))
      co_return storage_error(in.req, http::status::bad_request, "InvalidKey", e->message);
    names.push_back(std::get<std::string>(std::move(name)));
  }
  const auto store = store_of(in.app);
  const std::string bucket(target.bucket.id);
  auto removed = co_await run_as(in.app.db, claims, [&](RequestTransaction &tx) {
    nlohmann::json out = nlohmann::json::array();
    // Filled from the rows the database returned, not from the request, so the file of a row the
    // caller may not delete stays. A name listed twice returns a row only the first time.
    std::vector<std::string> gone;
    for (const auto &name : names) {
      // Row security removes only what the caller may remove; others are left untouched.
      const PgResult r = tx.exec(
          std::string("delete from storage.objects where bucket_id = $1 and name = $2 returning ") +
              kObjectColumns,
          {bucket, name});
      // Throwing here leaves before the commit and before any file is touched.
      if (!r.ok())
        throw std::runtime_error("remove failed: " + r.message());
      for (int i = 0; i < r.rows(); ++i) {
        const auto row = row_of(r, i);
        gone.push_back(row.name);
        out.push_back({{"name", row.name},
                       {"bucket_id", bucket},
                       {"id", row.id},
                       {"created_at", row.created_at},
                       {"updated_at", row.updated_at},
                       {"last_accessed_at", row.last_accessed_at},
                       {"metadata", row.metadata}});
      }
    }
    // Committed inside the callback, so that the outcome is known before the files are removed.
    const PgResult c = tx.commit();
    if (!c.ok())
      throw std::runtime_error("remove failed: " + c.message());
    // The result is not looked at: a row whose file was already gone still counts as removed in
    // the answer.
    for (const auto &name : gone)
      store.remove(bucket, name); // after commit: never lose bytes of kept rows
    return out;
  });
  co_return json_response(in.req, http::status::ok, removed);
}

// ─── Buckets ─────────────────────────────────────────────────────────────────────────────────
nlohmann::json bucket_json(const storage::BucketInfo &b) {
  // The name repeats the id. The size limit is the constant that register_storage_routes passes to
  // the router, 52428800 bytes, so the advertised value follows it.
  return {{"id", b.id},
          {"name", b.id},
          {"public", b.is_public},
          {"owner", ""},
          {"file_size_limit", kMaxUploadBytes},
          {"allowed_mime_types", nullptr}};
}

// ─── Dispatch ────────────────────────────────────────────────────────────────────────────────
boost::asio::awaitable<Response> handle(HandlerInput in) {
  // `in` was taken by value and lives in this coroutine's frame; the helpers borrow it by
  // reference while they are awaited.
  const Request &req = in.req;
  // substr throws when it starts past the end, so the length is clamped and a short path becomes
  // empty.
  std::string_view path = in.path.substr(std::min(in.path.size(), kPrefix.size()));
  const auto method = req.method();
  // Shortens `path` only on a match, so each successful strip changes what the tests below see,
  // and their order matters.
  auto strip = [&path](std::string_view lead) {
    if (path.substr(0, lead.size()) != lead)
      return false;
    path.remove_prefix(lead.size());
    return true;
  };

  if (path == "/bucket" && method == http::verb::get) {
    nlohmann::json out = nlohmann::json::array();
    // An id added here has to be known to find_bucket, as its result is dereferenced directly.
    for (const char *id : {"uploads", "attachments", "venue-specs"})
      out.push_back(bucket_json(*storage::find_bucket(id)));
    co_return json_response(req, http::status::ok, out);
  }
  // The strip comes before the method test: POST /bucket/docs leaves "docs", which fails the
  // "/object/" test below and ends as 404.
  if (strip("/bucket/") && method == http::verb::get) {
    const auto b = storage::find_bucket(url_decode(path, false));
    if (!b)
      co_return storage_error(req, http::status::not_found, "Bucket not found", "Bucket not found");
    co_return json_response(req, http::status::ok, bucket_json(*b));
  }
  if (!strip("/object/"))
    co_return storage_error(req, http::status::not_found, "not_found", "Not found");

  // Public objects need no token at all. They are still read through the row rules, as the
  // caller (anonymous without a token): a public bucket may keep folders that only their
  // owners' readers may open, and those answer as missing here.
  if (strip("public/")) {
    auto target = parse_target(req, path);
    if (auto *r = std::get_if<Response>(&target))
      co_return std::move(*r);
    const auto &t = std::get<ObjectTarget>(target);
    // Private buckets are turned away before the database is asked.
    if (!t.bucket.is_public)
      co_return storage_error(req, http::status::bad_request, "not_found",
                              "Bucket not found or not public");
    // A rejected token counts as no token here, so a stale login doesn't block public files. The
    // claims need a named local because download keeps a pointer to them while suspended.
    const Claims reader = caller_claims(in).value_or(Claims{});
    co_return co_await download(in, &reader, t);
  }
  // The method is tested first; otherwise a POST would lose its "sign/" here and miss the signing
  // branch below.
  if (method == http::verb::get && strip("sign/")) {
    auto target = parse_target(req, path);
    if (auto *r = std::get_if<Response>(&target))
      co_return std::move(*r);
    co_return co_await download_signed(in, std::get<ObjectTarget>(target));
  }

  // From here on a rejected token ends the request with 401.
  const auto claims = caller_claims(in);
  if (!claims)
    co_return storage_error(req, http::status::unauthorized, "Unauthorized", in.auth.error);
  // Starts as an empty object, so handlers can look up fields even when no JSON was sent and
  // answer with their own message about what is missing.
  nlohmann::json body = nlohmann::json::object();
  // A substring test, so "application/json; charset=utf-8" counts as well.
  const bool json_body =
      header_value(req, "content-type").find("application/json") != std::string::npos;
  if (json_body && !req.body().empty()) {
    body = parse_json(req.body());
    if (body.is_discarded())
      co_return storage_error(req, http::status::bad_request, "InvalidRequest",
                              "Invalid JSON body");
  }

  if (method == http::verb::post && strip("sign/")) {
    auto target = parse_target(req, path, true);
    if (auto *r = std::get_if<Response>(&target))
      co_return std::move(*r);
    co_return co_await sign(in, *claims, std::get<ObjectTarget>(target), body);
  }
  // The name is optional here, as the folder to list comes from the body.
  if (method == http::verb::post && strip("list/")) {
    auto target = parse_target(req, path, true);
    if (auto *r = std::get_if<Response>(&target))
      co_return std::move(*r);
    co_return co_await list(in, *claims, std::get<ObjectTarget>(target), body);
  }
  // The result is ignored on purpose: "authenticated/docs/a.txt" and "docs/a.txt" reach the same
  // object.
  strip("authenticated/");
  // Only a DELETE may name a bare bucket, with the objects then listed in the body. GET on "docs"
  // is refused for its empty name.
  const bool bare_bucket = path.find('/') == std::string_view::npos;
  auto target = parse_target(req, path, bare_bucket && method == http::verb::delete_);
  if (auto *r = std::get_if<Response>(&target))
    co_return std::move(*r);
  const auto &t = std::get<ObjectTarget>(target);
  // Writing needs an identity: the anonymous key alone may read public objects, never change
  // one (otherwise the database's refusal would surface as a server error).
  const bool writes =
      method == http::verb::post || method == http::verb::put || method == http::verb::delete_;
  if (writes && !claims->is_user() && !claims->is_service())
    co_return storage_error(req, http::status::unauthorized, "Unauthorized",
                            "Sign in to change stored files");
  switch (method) {
  case http::verb::post:
  case http::verb::put:
    co_return co_await upload(in, *claims, t);
  case http::verb::get:
  case http::verb::head:
    // The pointer stays valid because `claims` lives in this frame until download has finished.
    co_return co_await download(in, &*claims, t);
  case http::verb::delete_:
    // A name in the path replaces the body with a one-entry list, so both forms of delete run
    // through the same code.
    if (!t.name.empty())
      body = {{"prefixes", {t.name}}};
    co_return co_await remove(in, *claims, t, body);
  default:
    break;
  }
  co_return storage_error(req, http::status::method_not_allowed, "InvalidRequest",
                          "Method not allowed");
}

} // namespace

// A single registration covers the whole prefix; the split by method and path happens in handle,
// so a new storage operation is added there.
void register_storage_routes(Router &router, AppContext &) {
  router.add(http::verb::unknown, std::string(kPrefix), handle, kMaxUploadBytes);
}

} // namespace quelvar::gateway
