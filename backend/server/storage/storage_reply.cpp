#include "storage_reply.hpp"

#include <nlohmann/json.hpp>

namespace quelvar::gateway::storage {

Response storage_error(const Request &req, http::status status, std::string error,
                       std::string message) {
  return json_response(req, status,
                       nlohmann::json{{"statusCode", std::to_string(static_cast<int>(status))},
                                      {"error", std::move(error)},
                                      {"message", std::move(message)}});
}

Response bytes_response(const Request &req, std::string bytes, const std::string &content_type) {
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type,
          content_type.empty() ? "application/octet-stream" : content_type);
  // Stored files are user content: never let a browser sniff them into something runnable.
  // They are served from the web application's own origin, so an uploaded HTML page or SVG
  // must not run there: a sandboxing policy keeps such a document inert.
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Content-Security-Policy", "default-src 'none'; sandbox");
  res.set(http::field::cache_control, "no-cache");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(bytes); // the server strips the body of a HEAD answer
  res.prepare_payload();
  return res;
}

} // namespace quelvar::gateway::storage
