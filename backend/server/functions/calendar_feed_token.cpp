// calendar-feed-token {} or {"revoke": true}: the signed-in user's calendar feed token,
// {"token": "..."}; with "revoke" the current address stops answering and a new one is issued.
#include "calendar_feed_token.hpp"

#include "builtin_functions.hpp"

#include "../auth/secrets.hpp"
#include "../core/jwt.hpp"
#include "../core/request_transaction.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace quelvar::gateway::functions {

namespace {

// Returns the 32 raw digest bytes, not hex. They may include zero bytes, so the string is built
// with its explicit length.
std::string hmac_sha256(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char *>(message.data()), message.size(), digest, &length);
  return std::string(reinterpret_cast<const char *>(digest), length);
}

boost::asio::awaitable<FunctionReply> calendar_feed_token_function(FunctionCall &call) {
  // The service key has no user whose feed this could be.
  if (call.claims == nullptr || !call.claims->is_user()) {
    co_return function_error(http::status::unauthorized, "Not authenticated");
  }
  // value() throws on anything but an object, so the type is checked first; an empty or non-object
  // body simply means no revoking.
  const bool revoke = call.body.is_object() && call.body.value("revoke", false) == true;
  const std::string &user_id = call.claims->sub;
  const std::string &secret = call.app.config.jwt_secret;
  // One statement reads the generation (moved on when revoking) and records the token's hash.
  auto job = [&](PgConn &conn) {
    const PgResult current = conn.exec(
        "select generation from private.calendar_feeds where user_id = $1::uuid", {user_id});
    if (!current.ok())
      throw std::runtime_error("calendar feed lookup failed: " + current.message());
    // A user without a row starts at generation 0, even when revoking, since no address has been
    // recorded that would need to stop.
    int generation = current.rows() > 0 ? std::stoi(current.value(0, 0)) : 0;
    if (revoke && current.rows() > 0)
      ++generation;
    // The token is computed anew from secret, user and generation, so a call without revoke
    // returns the address already in use although only its hash is stored.
    std::string token = calendar_feed_token(secret, user_id, generation);
    // There is one row per user and the new hash overwrites the old one. After a revoke, the
    // feed's lookup by hash therefore no longer finds the former token.
    const PgResult saved =
        conn.exec("insert into private.calendar_feeds (user_id, generation, token_hash) "
                  "values ($1::uuid, $2::integer, $3) on conflict (user_id) do update "
                  "set generation = excluded.generation, token_hash = excluded.token_hash",
                  {user_id, std::to_string(generation), sha256_hex(token)});
    if (!saved.ok())
      throw std::runtime_error("calendar feed save failed: " + saved.message());
    return token;
  };
  // Runs on the service login, so user_id must come from the verified claims and never from the
  // body.
  const std::string token = co_await run_on(call.app.service, job);
  co_return FunctionReply{http::status::ok, {{"token", token}}};
}

} // namespace

std::string calendar_feed_token(std::string_view server_secret, std::string_view user_id,
                                int generation) {
  // The raw digest serves directly as the key of the second HMAC; encoding it first would change
  // every token.
  const std::string feed_key = hmac_sha256(server_secret, kCalendarFeedKeyLabel);
  std::string message = std::string("calendar-feed:") += user_id;
  // Generation 0 adds no suffix, generation 2 adds ":2". Writing ":0" as well would change the
  // address of everyone who has never revoked.
  if (generation > 0)
    message += ":" + std::to_string(generation);
  return base64url_encode(hmac_sha256(feed_key, message));
}

void add_calendar_feed_token(FunctionRegistry &registry) {
  registry.add("calendar-feed-token", {&calendar_feed_token_function, false});
}

} // namespace quelvar::gateway::functions
