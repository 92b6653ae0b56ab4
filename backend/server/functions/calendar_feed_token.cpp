// calendar-feed-token {}: the signed-in user's calendar feed token, {"token": "..."}.
#include "calendar_feed_token.hpp"

#include "builtin_functions.hpp"

#include "../core/jwt.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace quelvar::gateway::functions {

namespace {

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
  co_return FunctionReply{
      http::status::ok,
      {{"token", calendar_feed_token(call.app.config.jwt_secret, call.claims->sub)}}};
}

} // namespace

std::string calendar_feed_token(std::string_view server_secret, std::string_view user_id) {
  const std::string feed_key = hmac_sha256(server_secret, kCalendarFeedKeyLabel);
  return base64url_encode(hmac_sha256(feed_key, std::string("calendar-feed:") += user_id));
}

void add_calendar_feed_token(FunctionRegistry &registry) {
  registry.add("calendar-feed-token", {&calendar_feed_token_function, false});
}

} // namespace quelvar::gateway::functions
