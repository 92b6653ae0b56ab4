// Shared core header: routing of requests to module handlers.
#pragma once

#include <utility> // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include "app_context.hpp"
#include "claims.hpp"
#include "http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::gateway {

// Everything a handler gets: the request, the outcome of checking its token, the split target.
struct HandlerInput {
  const Request &req;
  const RequestAuth &auth;
  std::string_view path;  // target without query; for a prefix route, the whole path
  std::string_view query; // after '?', still encoded
  AppContext &app;
};

using Handler = std::function<boost::asio::awaitable<Response>(HandlerInput)>;

// Takes over the connection after an HTTP upgrade request (WebSocket). The handler owns the
// stream from then on; the session ends when the handler's coroutine ends.
using UpgradeHandler = std::function<boost::asio::awaitable<void>(
    boost::beast::tcp_stream stream, Request req, RequestAuth auth, AppContext &app)>;

class Router {
public:
  // `method` http::verb::unknown matches every method. `prefix` matches the path exactly or as
  // a leading segment ("/rest/v1" matches "/rest/v1/tours"). The longest matching prefix wins.
  // `body_limit` 0 means the configured MAX_BODY_BYTES.
  void add(http::verb method, std::string prefix, Handler handler, std::size_t body_limit = 0);
  // Routes an upgrade request (Upgrade: websocket) on `prefix` to `handler`.
  void add_upgrade(std::string prefix, UpgradeHandler handler);

  struct Match {
    const Handler *handler = nullptr;
    std::size_t body_limit = 0;
    bool path_known = false; // some route has this prefix, maybe for another method
  };
  Match find(http::verb method, std::string_view path) const;
  const UpgradeHandler *find_upgrade(std::string_view path) const;

private:
  struct Route {
    http::verb method;
    std::string prefix;
    Handler handler;
    std::size_t body_limit;
  };
  struct UpgradeRoute {
    std::string prefix;
    UpgradeHandler handler;
  };
  std::vector<Route> routes_;
  std::vector<UpgradeRoute> upgrades_;
};

bool prefix_matches(std::string_view prefix, std::string_view path);

// Checks the request's bearer token (Authorization) or, without one, its `apikey` header.
RequestAuth authenticate(const Request &req, const Config &config);

} // namespace quelvar::gateway
