/*
 * Flattens a service's reply into a status, an outcome word, a content type and body bytes; a
 * refusal takes the same path and then changes only the status.
 */
#include "wire_reply.hpp"

namespace quelvar::host {

namespace {
std::vector<std::uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }
} // namespace

WireReply WireReply::from(const HostReply &reply) {
  WireReply wire;
  wire.response = reply.ok ? "ok" : "error";
  switch (reply.kind) {
  case HostReply::Kind::Json:
    wire.content_type = "application/json";
    // Strings in the JSON may hold invalid UTF-8: the replace handler writes U+FFFD for it, where
    // the default one would throw. The -1 keeps the output compact.
    wire.body = bytes_of(reply.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    break;
  case HostReply::Kind::Text:
    wire.content_type = "text/plain; charset=utf-8";
    wire.body = bytes_of(reply.text);
    break;
  case HostReply::Kind::Bytes:
    wire.content_type = "application/octet-stream";
    wire.body = reply.bytes;
    break;
  }
  return wire;
}

WireReply WireReply::refused(const std::string &message) {
  WireReply wire = from(HostReply::error(message));
  wire.status = 403;
  return wire;
}

} // namespace quelvar::host
