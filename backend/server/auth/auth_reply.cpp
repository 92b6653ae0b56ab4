/*
 * Turns an AuthReply into an HTTP response by testing its fields in a fixed order: a location wins
 * over an error code, and an error code wins over a plain body.
 */
#include "auth_reply.hpp"

#include "../core/api_error.hpp"

namespace quelvar::gateway {

Response AuthReply::to_response(const Request &req) const {
  if (!location.empty()) {
    Response res = empty_response(req, http::status::see_other);
    res.set(http::field::location, location);
    return res;
  }
  if (!error_code.empty()) {
    nlohmann::json out = {
        {"code", static_cast<int>(status)}, {"error_code", error_code}, {"msg", message}};
    if (body.is_object())
      out.update(body);
    return json_response(req, status, out);
  }
  if (body.is_null())
    return empty_response(req, status);
  return json_response(req, status, body);
}

} // namespace quelvar::gateway
