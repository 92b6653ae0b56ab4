#pragma once
// The reply to one call as the bridge reads it: the Host-Response header decides which
// callback runs, the content type decides how the body is read.

#include <cstdint>
#include <string>
#include <vector>

#include "host/services/host_call.hpp"

namespace quelvar::host {

struct WireReply {
  unsigned status = 200;    ///< 200, or 403 for a call refused before it ran
  std::string response;     ///< "ok" or "error" (Host-Response)
  std::string content_type; ///< application/json, text/plain or application/octet-stream
  std::vector<std::uint8_t> body;

  /// Encodes a service's answer.
  static WireReply from(const HostReply &reply);
  /// A call refused before it ran (key, origin, grant, malformed request).
  static WireReply refused(const std::string &message);
  /// The body as text (for the message channel's JSON answer).
  std::string body_text() const { return {body.begin(), body.end()}; }
};

} // namespace quelvar::host
