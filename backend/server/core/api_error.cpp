#include "api_error.hpp"

#include <array>
#include <utility>

namespace quelvar::gateway {

http::status status_of(GatewayError error) {
  switch (error) {
  case GatewayError::bad_request:
    return http::status::bad_request;
  case GatewayError::unauthorized:
    return http::status::unauthorized;
  case GatewayError::forbidden:
    return http::status::forbidden;
  case GatewayError::not_found:
    return http::status::not_found;
  case GatewayError::method_not_allowed:
    return http::status::method_not_allowed;
  case GatewayError::not_acceptable:
    return http::status::not_acceptable;
  case GatewayError::conflict:
    return http::status::conflict;
  case GatewayError::payload_too_large:
    return http::status::payload_too_large;
  case GatewayError::range_not_satisfiable:
    return http::status::range_not_satisfiable;
  case GatewayError::unprocessable:
    return http::status::unprocessable_entity;
  case GatewayError::too_many_requests:
    return http::status::too_many_requests;
  case GatewayError::unavailable:
    return http::status::service_unavailable;
  case GatewayError::internal:
    break;
  }
  return http::status::internal_server_error;
}

namespace {

// SQLSTATE (exact code or two-character class) → gateway error, in the order tried: exact codes
// first, then classes. Anything absent is a bad request, as the client library expects.
struct SqlstateRule {
  std::string_view code;
  GatewayError error;
};
constexpr std::array<SqlstateRule, 30> kSqlstateRules{{
    {"P0002", GatewayError::not_found},          // no data found: unknown token or record
    {"23503", GatewayError::conflict},           // foreign key violation
    {"23505", GatewayError::conflict},           // unique violation
    {"25006", GatewayError::method_not_allowed}, // read-only transaction
    {"P0001", GatewayError::bad_request},        // raise exception
    {"42883", GatewayError::not_found},          // undefined function
    {"42P01", GatewayError::not_found},          // undefined table
    {"42P17", GatewayError::internal},           // infinite recursion
    {"53400", GatewayError::internal},           // configuration limit exceeded
    {"08", GatewayError::unavailable},           // connection exception
    {"09", GatewayError::internal},              // triggered action exception
    {"0L", GatewayError::forbidden},             // invalid grantor
    {"0P", GatewayError::forbidden},             // SQLSTATE class 0P: invalid role
    {"25", GatewayError::internal},              // invalid transaction state
    {"28", GatewayError::forbidden},             // SQLSTATE class 28: invalid authorization
    {"2D", GatewayError::internal},              // invalid transaction termination
    {"38", GatewayError::internal},              // external routine exception
    {"39", GatewayError::internal},              // external routine invocation
    {"3B", GatewayError::internal},              // savepoint exception
    {"40", GatewayError::internal},              // transaction rollback
    {"53", GatewayError::unavailable},           // insufficient resources
    {"54", GatewayError::internal},              // program limit exceeded
    {"55", GatewayError::internal},              // object not in prerequisite state
    {"57", GatewayError::internal},              // operator intervention
    {"58", GatewayError::internal},              // system error
    {"F0", GatewayError::internal},              // configuration file error
    {"HV", GatewayError::internal},              // foreign data wrapper error
    {"P0", GatewayError::internal},              // other PL/pgSQL errors
    {"XX", GatewayError::internal},              // internal error
    {"22", GatewayError::bad_request},           // data exception (bad input syntax, ...)
}};

nlohmann::json text_or_null(const std::string &s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

// "PT" and a client-error status: the error that status names, else a bad request.
GatewayError client_error_for_status(std::string_view digits) {
  constexpr std::array<GatewayError, 11> kClientErrors{GatewayError::bad_request,
                                                       GatewayError::unauthorized,
                                                       GatewayError::forbidden,
                                                       GatewayError::not_found,
                                                       GatewayError::method_not_allowed,
                                                       GatewayError::not_acceptable,
                                                       GatewayError::conflict,
                                                       GatewayError::payload_too_large,
                                                       GatewayError::range_not_satisfiable,
                                                       GatewayError::unprocessable,
                                                       GatewayError::too_many_requests};
  for (const GatewayError e : kClientErrors)
    if (std::to_string(static_cast<unsigned>(status_of(e))) == digits)
      return e;
  return GatewayError::bad_request;
}

} // namespace

GatewayError gateway_error_for_sqlstate(std::string_view sqlstate, bool authenticated) {
  if (sqlstate == "42501")
    return authenticated ? GatewayError::forbidden : GatewayError::unauthorized;
  if (sqlstate.size() == 5 && sqlstate.starts_with("PT4"))
    return client_error_for_status(sqlstate.substr(2));
  for (const auto &rule : kSqlstateRules)
    if (rule.code.size() == 5 && rule.code == sqlstate)
      return rule.error;
  for (const auto &rule : kSqlstateRules)
    if (rule.code.size() == 2 && sqlstate.substr(0, 2) == rule.code)
      return rule.error;
  return GatewayError::bad_request;
}

ApiError api_error_from_pg(const PgResult &result, bool authenticated) {
  ApiError e;
  e.code = result.sqlstate();
  e.kind = gateway_error_for_sqlstate(e.code, authenticated);
  e.message = result.message();
  e.details = result.detail();
  e.hint = result.hint();
  return e;
}

nlohmann::json ApiError::to_json() const {
  return {{"code", code},
          {"message", message},
          {"details", text_or_null(details)},
          {"hint", text_or_null(hint)}};
}

Response rest_error(const Request &req, const ApiError &error) {
  return json_response(req, status_of(error.kind), error.to_json());
}

Response rest_error(const Request &req, GatewayError kind, std::string code, std::string message,
                    std::string details, std::string hint) {
  return rest_error(req, ApiError{kind, std::move(code), std::move(message), std::move(details),
                                  std::move(hint)});
}

Response auth_error(const Request &req, http::status status, std::string_view error_code,
                    std::string_view message) {
  nlohmann::json body = {{"code", static_cast<int>(status)},
                         {"error_code", std::string(error_code)},
                         {"msg", std::string(message)}};
  return json_response(req, status, body);
}

} // namespace quelvar::gateway
