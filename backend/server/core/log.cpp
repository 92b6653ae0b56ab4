/*
 * Writes the gateway's log lines to standard error, one mutex-guarded line per call; the
 * error_code form of fail first drops codes that only mean a connection ended, then hands the text
 * to the other form.
 */
#include "log.hpp"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include <iostream>
#include <mutex>

namespace quelvar::gateway {

namespace {
std::mutex log_mutex; // keeps lines whole when worker threads log
}

bool is_expected_end(const boost::system::error_code &ec) {
  namespace asio = boost::asio;
  return ec == boost::beast::http::error::end_of_stream || ec == asio::error::eof ||
         ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == boost::beast::websocket::error::closed ||
         ec == boost::beast::error::timeout;
}

void fail(const boost::system::error_code &ec, std::string_view what) {
  if (is_expected_end(ec))
    return;
  // The mutex is not recursive, so locking is left to the text overload; holding it here as well
  // would deadlock.
  fail(what, ec.message());
}

void fail(std::string_view what, std::string_view message) {
  std::lock_guard lock(log_mutex);
  std::cerr << "[Gateway] " << what << ": " << message << std::endl;
}

void log_info(std::string_view line) {
  std::lock_guard lock(log_mutex);
  std::cerr << "[Gateway] " << line << std::endl;
}

} // namespace quelvar::gateway
