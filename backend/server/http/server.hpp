#pragma once

#include <utility> // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include "../core/app_context.hpp"
#include "../core/router.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <vector>

namespace quelvar::gateway {

inline constexpr std::size_t kHeaderLimitBytes = 16 * 1024;
inline constexpr std::chrono::seconds kReadTimeout{60};
inline constexpr std::chrono::seconds kWriteTimeout{60};

// Accepts connections and runs one coroutine session per connection:
// read header → (upgrade hand-off | read body → handle → write) → repeat while keep-alive.
// Plain HTTP sessions are spread over the HTTP contexts, one thread each, so reading, planning
// and answering requests use several cores; blocking work goes to the database pools. An
// upgraded connection moves to the network thread (app.io), where the realtime hub it joins
// lives. Without HTTP contexts, everything runs on the network thread.
class Server {
public:
  Server(AppContext &app, const Router &router,
         std::vector<boost::asio::io_context *> http_contexts = {})
      : app_(app), router_(router), http_(std::move(http_contexts)) {}

  boost::asio::awaitable<void> listen(boost::asio::ip::tcp::acceptor acceptor);
  // Handles one complete request (no socket): CORS, routing, error containment.
  boost::asio::awaitable<Response> handle(const Request &req) const;

private:
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket) const;

  AppContext &app_;
  const Router &router_;
  std::vector<boost::asio::io_context *> http_;
};

} // namespace quelvar::gateway
