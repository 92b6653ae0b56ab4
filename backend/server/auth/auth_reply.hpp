#pragma once

#include "../core/http_types.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quelvar::gateway {

// What an auth operation decided, before it becomes an HTTP response. Built on a database
// worker, turned into a response on the network thread.
struct AuthReply {
  http::status status = http::status::ok;
  std::string error_code; // set for failures (auth-js reads it as the error's code)
  std::string message;    // failure message
  nlohmann::json body;    // success body; null → empty body
  std::string location;   // set for redirects (303)

  static AuthReply ok(nlohmann::json body) {
    return {http::status::ok, {}, {}, std::move(body), {}};
  }
  static AuthReply fail(http::status s, std::string code, std::string msg) {
    return {s, std::move(code), std::move(msg), nullptr, {}};
  }
  static AuthReply redirect(std::string to) {
    return {http::status::see_other, {}, {}, nullptr, std::move(to)};
  }
  Response to_response(const Request &req) const;
};

} // namespace quelvar::gateway
