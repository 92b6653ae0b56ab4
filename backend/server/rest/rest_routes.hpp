#pragma once

#include "../core/app_context.hpp"
#include "../core/router.hpp"

namespace quelvar::gateway {

// /rest/v1/<table> and /rest/v1/rpc/<function>.
void register_rest_routes(Router &router, AppContext &app);

// The REST answer for a request whose token check failed or is missing, or nullopt when the
// request may go on with `claims`.
std::optional<Response> rest_auth_failure(const Request &req, const RequestAuth &auth);

} // namespace quelvar::gateway
