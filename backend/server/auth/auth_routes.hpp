#pragma once

#include "../core/app_context.hpp"
#include "../core/router.hpp"

namespace quelvar::gateway {

// /auth/v1: health, settings, signup, token (password, refresh_token), user, logout, recover,
// verify.
void register_auth_routes(Router &router, AppContext &app);

} // namespace quelvar::gateway
