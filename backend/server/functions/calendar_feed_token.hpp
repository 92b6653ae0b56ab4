// The capability token of a user's calendar feed: base64url(HMAC-SHA256(feed key,
// "calendar-feed:" + user id)). The feed key is derived from the gateway's JWT secret under its
// own label, so the token is unguessable without the secret, the same on every call for one user,
// different for every other user, and never stored: whoever serves the feed recomputes it.
#pragma once

#include <string>
#include <string_view>

namespace quelvar::gateway::functions {

// Label of the feed key's derivation; changing it revokes every feed address at once.
inline constexpr std::string_view kCalendarFeedKeyLabel = "quelvar calendar-feed key v1";

std::string calendar_feed_token(std::string_view server_secret, std::string_view user_id);

} // namespace quelvar::gateway::functions
