// Questions about the caller of a server function that the database answers.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"
#include "../core/claims.hpp"

#include <boost/asio/awaitable.hpp>

namespace quelvar::gateway::functions {

// Whether the caller is a super administrator, asked of the database's own rule
// (private.is_super_admin) under the caller's role and claims. The service role counts as one.
boost::asio::awaitable<bool> caller_is_super_admin(AppContext &app, const Claims &claims);

// Throws AccountRefused when the caller's account is disabled, banned or deleted: the request
// set-up's own check, for functions that otherwise work on the service login only.
boost::asio::awaitable<void> require_usable_account(AppContext &app, const Claims &claims);

// Whether `text` has the shape of a uuid (the form of every account id).
bool looks_like_uuid(std::string_view text);

} // namespace quelvar::gateway::functions
