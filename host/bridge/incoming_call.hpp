#pragma once
// One call as it arrives from the page, before any check: from the scheme endpoint
// (app://localhost/__host/<Service>.<operation>) or from the message channel.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::host {

struct IncomingCall {
  std::string command;                        ///< "<Service>.<operation>", still unchecked
  std::optional<std::string> origin;          ///< the calling page's origin; nullopt when unknown
  std::string key;                            ///< the Host-Invoke-Key the page presented
  std::map<std::string, std::string> headers; ///< names lower-cased
  std::string content_type;                   ///< of `body`
  std::vector<std::uint8_t> body;             ///< JSON text or raw bytes
};

} // namespace quelvar::host
