/*
 * Converts between WebSocket text frames and PhoenixMessage, and builds replies. decode_message
 * checks the size before parsing, then the fields, and returns a DecodeError at the first problem.
 * encode_message writes all five fields, null references included, and make_reply copies topic and
 * references from the request so that the client can pair the answer with it.
 */
#include "phoenix_message.hpp"
#include "../core/json_input.hpp"

namespace quelvar::gateway::realtime {

namespace {
// References are strings in the client; numbers are accepted and echoed as sent.
bool valid_ref(const nlohmann::json &v) { return v.is_null() || v.is_string() || v.is_number(); }
} // namespace

std::variant<PhoenixMessage, DecodeError> decode_message(std::string_view text) {
  if (text.size() > kMaxClientFrameBytes)
    return DecodeError{"message too large"};
  const auto doc = parse_json(text);
  if (!doc.is_object())
    return DecodeError{"message is not a JSON object"};
  PhoenixMessage m;
  const auto topic = doc.find("topic");
  const auto event = doc.find("event");
  if (topic == doc.end() || !topic->is_string())
    return DecodeError{"missing topic"};
  if (event == doc.end() || !event->is_string())
    return DecodeError{"missing event"};
  m.topic = topic->get<std::string>();
  m.event = event->get<std::string>();
  // A missing or null payload stays the default {}, so handlers can look up keys in it without a
  // type check.
  if (const auto p = doc.find("payload"); p != doc.end() && !p->is_null()) {
    if (!p->is_object())
      return DecodeError{"payload is not an object"};
    m.payload = *p;
  }
  if (const auto r = doc.find("ref"); r != doc.end()) {
    if (!valid_ref(*r))
      return DecodeError{"bad ref"};
    m.ref = *r;
  }
  if (const auto r = doc.find("join_ref"); r != doc.end()) {
    if (!valid_ref(*r))
      return DecodeError{"bad join_ref"};
    m.join_ref = *r;
  }
  return m;
}

std::string encode_message(const PhoenixMessage &m) {
  // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler of dump would throw
  // instead.
  return nlohmann::json{{"topic", m.topic},
                        {"event", m.event},
                        {"payload", m.payload},
                        {"ref", m.ref},
                        {"join_ref", m.join_ref}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PhoenixMessage make_reply(const PhoenixMessage &request, std::string_view status,
                          nlohmann::json response) {
  PhoenixMessage reply;
  reply.topic = request.topic;
  reply.event = "phx_reply";
  reply.payload = {{"status", std::string(status)}, {"response", std::move(response)}};
  reply.ref = request.ref;
  // The ref of a join serves as join_ref from then on: a phx_join with ref "1" is answered with
  // ref and join_ref both "1".
  reply.join_ref = request.event == "phx_join" ? request.ref : request.join_ref;
  return reply;
}

} // namespace quelvar::gateway::realtime
