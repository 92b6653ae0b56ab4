/*
 * Answers the browser's cross-origin checks: Server::handle returns the preflight answer for
 * OPTIONS before routing, and adds the shared headers to other responses once the route has run.
 * Both go through add_cors_headers, so they treat the origin alike.
 */
#include "cors.hpp"

namespace quelvar::gateway {

namespace {
constexpr std::string_view kAllowedHeaders =
    "apikey, authorization, content-type, x-client-info, prefer, range, range-unit, accept, "
    "accept-profile, content-profile, x-supabase-api-version, x-upsert, cache-control, "
    "content-length, x-retry-count";
constexpr std::string_view kExposedHeaders =
    "content-range, range, content-location, location, preference-applied, "
    "x-supabase-api-version, x-total-count";
constexpr std::string_view kAllowedMethods = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr std::string_view kPreflightMaxAgeSeconds = "86400";
} // namespace

void add_cors_headers(const Request &req, Response &res) {
  std::string origin = header_value(req, "origin");
  res.set(http::field::access_control_allow_origin, origin.empty() ? "*" : origin);
  // The answer now depends on the caller's origin, so a shared cache must not hand one origin's
  // copy to another.
  if (!origin.empty())
    res.set(http::field::vary, "Origin");
  res.set(http::field::access_control_expose_headers, kExposedHeaders);
}

Response preflight_response(const Request &req) {
  Response res = empty_response(req, http::status::no_content);
  add_cors_headers(req, res);
  res.set(http::field::access_control_allow_methods, kAllowedMethods);
  // Echo what the browser asks for on top of the known list, so a newer client header does not
  // break every request.
  std::string requested = header_value(req, "access-control-request-headers");
  // Asking for `x-foo` yields the known list followed by `, x-foo`; a name already listed just
  // appears twice.
  std::string allow(kAllowedHeaders);
  if (!requested.empty())
    allow += ", " + requested;
  res.set(http::field::access_control_allow_headers, allow);
  res.set(http::field::access_control_max_age, kPreflightMaxAgeSeconds);
  return res;
}

} // namespace quelvar::gateway
