// Shared core header: the gateway's errors and the client library's error shapes.
#pragma once

#include "http_types.hpp"
#include "pg.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quelvar::gateway {

// What went wrong, independent of which client shape reports it.
enum class GatewayError {
  bad_request,           // 400
  unauthorized,          // 401
  forbidden,             // 403
  not_found,             // 404
  method_not_allowed,    // 405
  not_acceptable,        // 406
  conflict,              // 409
  payload_too_large,     // 413
  range_not_satisfiable, // 416
  unprocessable,         // 422
  too_many_requests,     // 429
  internal,              // 500
  unavailable,           // 503
};

http::status status_of(GatewayError error);

// A REST-shaped error: {code, message, details, hint} (details/hint null when empty).
struct ApiError {
  GatewayError kind = GatewayError::internal;
  std::string code;
  std::string message;
  std::string details;
  std::string hint;

  nlohmann::json to_json() const;
};

// Maps a failed statement's SQLSTATE through the one table of SQLSTATE classes to a gateway
// error. `authenticated` decides 42501 (insufficient privilege): 403 for a signed-in caller,
// 401 for the anonymous one. A procedure refusing a caller's input says so with a 4xx: an
// unknown or invalid token or record (P0002, no_data_found) answers 404, and "PT" followed by a
// 4xx status (the hosted REST server's own convention; PT429 for a rate limit) that status. A
// status that is not one of the gateway's errors is a bad request.
ApiError api_error_from_pg(const PgResult &result, bool authenticated);
GatewayError gateway_error_for_sqlstate(std::string_view sqlstate, bool authenticated);

// REST error response: status from `error.kind`, body {code, message, details, hint}.
Response rest_error(const Request &req, const ApiError &error);
Response rest_error(const Request &req, GatewayError kind, std::string code, std::string message,
                    std::string details = {}, std::string hint = {});

// Auth error response as auth-js parses it: {code: <status>, error_code, msg}.
Response auth_error(const Request &req, http::status status, std::string_view error_code,
                    std::string_view message);

} // namespace quelvar::gateway
