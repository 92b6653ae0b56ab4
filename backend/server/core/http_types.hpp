// Shared core header: used by every gateway module (auth, REST, storage, functions, realtime).
// Keep its interface stable; extend, do not change.
#pragma once

#include <utility> // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace quelvar::gateway {

namespace http = boost::beast::http;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A response carrying `body` as JSON, keep-alive and version copied from the request.
Response json_response(const Request &req, http::status status, std::string body);
Response json_response(const Request &req, http::status status, const nlohmann::json &body);
// An empty response (204, 201 without representation, HEAD answers).
Response empty_response(const Request &req, http::status status);

// Splits a request target into its path and its query (without the '?').
struct Target {
  std::string_view path;
  std::string_view query;
};
Target split_target(std::string_view target);

// Percent-decoding of a query component; '+' becomes a space when `plus_is_space`.
std::string url_decode(std::string_view in, bool plus_is_space = true);

// Query parameters in their order of appearance, decoded.
struct QueryParam {
  std::string key;
  std::string value;
};
std::vector<QueryParam> parse_query(std::string_view query);

// The value of a header, or "" when absent.
std::string header_value(const Request &req, std::string_view name);

} // namespace quelvar::gateway
