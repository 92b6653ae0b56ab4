// Shared core header: the gateway's one client for outgoing HTTP calls (AI provider, mailbox
// provider). Blocking: call it on a worker thread, never on the network thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::gateway {

// Largest answer read back by default; a larger one fails the call instead of filling memory.
inline constexpr std::size_t kMaxOutgoingAnswerBytes = 8 * 1024 * 1024;

struct OutgoingRequest {
  std::string url;                  // http or https only
  std::vector<std::string> headers; // "Name: value" lines; secrets here are never logged
  std::optional<std::string> body;  // set: POST with this body; unset: GET
  long timeout_seconds = 30;        // the whole exchange
  std::size_t max_answer_bytes = kMaxOutgoingAnswerBytes;
};

struct OutgoingAnswer {
  std::string failure; // "" when an answer arrived; else why not (curl's text)
  long status = 0;     // HTTP status of the answer
  std::string body;

  bool arrived() const { return failure.empty(); }
  bool success() const { return arrived() && status >= 200 && status < 300; }
};

OutgoingAnswer send_request(const OutgoingRequest &request);

} // namespace quelvar::gateway
