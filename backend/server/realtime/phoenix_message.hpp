// Messages of the realtime channel protocol (serializer version 1.0.0: one JSON object per
// WebSocket text frame: {topic, event, payload, ref, join_ref}).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace quelvar::gateway::realtime {

// Largest frame the gateway accepts from a client; join payloads are small.
inline constexpr std::size_t kMaxClientFrameBytes = 64 * 1024;

struct PhoenixMessage {
  std::string topic; // "phoenix" for heartbeats, "realtime:<channel>" for channels
  std::string event; // phx_join, phx_leave, heartbeat, access_token, phx_reply, ...
  nlohmann::json payload = nlohmann::json::object();
  nlohmann::json ref = nullptr;      // the client's message reference (string) or null
  nlohmann::json join_ref = nullptr; // reference of the join the message belongs to, or null
};

struct DecodeError {
  std::string message;
};

std::variant<PhoenixMessage, DecodeError> decode_message(std::string_view text);
std::string encode_message(const PhoenixMessage &message);

// A reply to `request`: {status, response} on the request's topic, ref and join_ref.
PhoenixMessage make_reply(const PhoenixMessage &request, std::string_view status,
                          nlohmann::json response);

} // namespace quelvar::gateway::realtime
