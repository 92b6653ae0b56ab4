// The capability token of a user's calendar feed: base64url(HMAC-SHA256(feed key,
// "calendar-feed:" + user id)) for the first generation, with ":" + generation appended for
// later ones. The feed key is derived from the gateway's JWT secret under its own label, so the
// token is unguessable without the secret and different for every user. Only its SHA-256 is
// stored (private.calendar_feeds), with the generation; revoking moves the generation on, so the
// old address stops answering.
#pragma once

#include <string>
#include <string_view>

namespace quelvar::gateway::functions {

// Label of the feed key's derivation; changing it revokes every feed address at once.
inline constexpr std::string_view kCalendarFeedKeyLabel = "quelvar calendar-feed key v1";

std::string calendar_feed_token(std::string_view server_secret, std::string_view user_id,
                                int generation = 0);

} // namespace quelvar::gateway::functions
