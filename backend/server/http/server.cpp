#include "server.hpp"

#include "../core/api_error.hpp"
#include "../core/log.hpp"
#include "../core/request_transaction.hpp"
#include "cors.hpp"
#include "static_files.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <cstdint>
#include <limits>

namespace quelvar::gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::use_awaitable;

namespace {
// An upgraded connection's life on the network thread.
asio::awaitable<void> upgraded(const UpgradeHandler *handler, asio::ip::tcp::socket socket,
                               Request req, RequestAuth auth, AppContext &app) {
  beast::tcp_stream stream(std::move(socket));
  co_await (*handler)(std::move(stream), std::move(req), std::move(auth), app);
}
} // namespace

asio::awaitable<void> Server::listen(asio::ip::tcp::acceptor acceptor) {
  std::size_t next = 0;
  for (;;) {
    boost::system::error_code ec;
    // Each connection goes to the next HTTP context in turn and stays there.
    asio::io_context &home = http_.empty() ? app_.io : *http_[next++ % http_.size()];
    auto socket = co_await acceptor.async_accept(home, asio::redirect_error(use_awaitable, ec));
    if (ec) {
      if (ec == asio::error::operation_aborted)
        co_return;
      fail(ec, "accept");
      continue;
    }
    // An answer is written whole at once; Nagle's wait for an acknowledgement would only
    // hold back the last segment of a long one.
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    asio::co_spawn(home, session(std::move(socket)), asio::detached);
  }
}

asio::awaitable<Response> Server::handle(const Request &req) const {
  auto [path, query] = split_target(req.target());
  if (req.method() == http::verb::options)
    co_return preflight_response(req);
  Response res;
  try {
    auto match = router_.find(req.method(), path);
    RequestAuth auth = authenticate(req, app_.config);
    if (match.handler != nullptr) {
      res = co_await (*match.handler)(HandlerInput{req, auth, path, query, app_});
    } else if (match.path_known) {
      res = rest_error(req, GatewayError::method_not_allowed, "PGRST117",
                       "Unsupported HTTP method: " + std::string(req.method_string()));
    } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
      res = serve_static(req, path, app_.config.web_dist);
    } else {
      res = rest_error(req, GatewayError::not_found, "PGRST125",
                       "Invalid path specified in request URL");
    }
  } catch (const AccountRefused &refused) {
    res = rest_error(req, GatewayError::unauthorized, "PGRST301", refused.what());
  } catch (const std::exception &e) {
    fail("request " + std::string(req.method_string()) + " " + std::string(path), e.what());
    std::string_view what = e.what();
    bool db_down = what.rfind("database unavailable", 0) == 0;
    res =
        rest_error(req, db_down ? GatewayError::unavailable : GatewayError::internal,
                   db_down ? "PGRST001" : "PGRST000",
                   db_down ? "Database client error. Retrying the connection." : "Internal error");
  }
  if (req.method() == http::verb::head) {
    // HEAD keeps the headers (Content-Range, Content-Length) of the GET it stands for.
    auto length = res.body().size();
    res.body().clear();
    res.content_length(length);
  }
  add_cors_headers(req, res);
  co_return res;
}

asio::awaitable<void> Server::session(asio::ip::tcp::socket socket) const {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimitBytes);
    // The limit depends on the route, known only after the header: checked below. (An empty
    // optional would reject every body: Beast compares the length against it.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    stream.expires_after(kReadTimeout);
    co_await http::async_read_header(stream, buffer, parser,
                                     asio::redirect_error(use_awaitable, ec));
    if (ec) {
      fail(ec, "read header");
      break;
    }
    auto path = split_target(parser.get().target()).path;
    if (beast::websocket::is_upgrade(parser.get())) {
      if (const auto *upgrade = router_.find_upgrade(path)) {
        Request req = parser.release();
        RequestAuth auth = authenticate(req, app_.config);
        stream.expires_never();
        // The handler owns the connection from here, on the network thread; bytes already
        // buffered belong to the WebSocket handshake only (clients wait for the 101 before
        // sending frames).
        auto socket = stream.release_socket();
        const auto protocol = socket.local_endpoint(ec).protocol();
        if (ec)
          co_return; // the peer is gone
        asio::ip::tcp::socket moved(app_.io, protocol, socket.release());
        asio::co_spawn(app_.io,
                       upgraded(upgrade, std::move(moved), std::move(req), std::move(auth), app_),
                       asio::detached);
        co_return;
      }
    }
    auto match = router_.find(parser.get().method(), path);
    const std::size_t limit = match.body_limit != 0 ? match.body_limit : app_.config.max_body_bytes;
    parser.body_limit(limit); // enforced while a chunked body arrives
    auto declared = parser.content_length();
    if (declared && *declared > limit)
      ec = http::error::body_limit;
    else
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec == http::error::body_limit) {
      Request head;
      head.version(parser.get().version());
      head.keep_alive(false);
      Response res = rest_error(head, GatewayError::payload_too_large, "PGRST413",
                                "Payload Too Large: the request body exceeds the limit");
      add_cors_headers(parser.get(), res);
      res.keep_alive(false);
      stream.expires_after(kWriteTimeout);
      co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
      break;
    }
    if (ec) {
      fail(ec, "read body");
      break;
    }
    Request req = parser.release();
    Response res = co_await handle(req);
    bool keep = res.keep_alive();
    stream.expires_after(kWriteTimeout);
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
    if (ec) {
      fail(ec, "write");
      break;
    }
    if (!keep)
      break;
  }
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

} // namespace quelvar::gateway
