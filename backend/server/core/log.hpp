// Shared core header: the gateway's logging.
#pragma once

#include <boost/system/error_code.hpp>

#include <string_view>

namespace quelvar::gateway {

// Reports an unexpected failure: "[Gateway] <what>: <message>". Expected ends of a connection
// (end of stream, closed, aborted, reset) are not reported.
void fail(const boost::system::error_code &ec, std::string_view what);
// Reports a failure described by text: "[Gateway] <what>: <message>".
void fail(std::string_view what, std::string_view message);
// Informational line: "[Gateway] <line>".
void log_info(std::string_view line);

bool is_expected_end(const boost::system::error_code &ec);

} // namespace quelvar::gateway
