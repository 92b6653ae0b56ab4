#pragma once

#include "../core/http_types.hpp"

namespace quelvar::gateway {

// Browser clients call the gateway from other origins (the dev server, the web deployment).
// Adds the CORS answer headers to any response.
void add_cors_headers(const Request &req, Response &res);
// The answer to an OPTIONS preflight.
Response preflight_response(const Request &req);

} // namespace quelvar::gateway
