#pragma once

#include <utility> // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include "../core/app_context.hpp"
#include "../core/router.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>

namespace quelvar::gateway {

inline constexpr std::size_t kHeaderLimitBytes = 16 * 1024;
inline constexpr std::chrono::seconds kReadTimeout{60};
inline constexpr std::chrono::seconds kWriteTimeout{60};

// Accepts connections and runs one coroutine session per connection:
// read header → (upgrade hand-off | read body → handle → write) → repeat while keep-alive.
// Everything here runs on the one network thread; blocking work goes to the database pools.
class Server {
public:
  Server(AppContext &app, const Router &router) : app_(app), router_(router) {}

  boost::asio::awaitable<void> listen(boost::asio::ip::tcp::acceptor acceptor);
  // Handles one complete request (no socket): CORS, routing, error containment.
  boost::asio::awaitable<Response> handle(const Request &req) const;

private:
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket) const;

  AppContext &app_;
  const Router &router_;
};

} // namespace quelvar::gateway
