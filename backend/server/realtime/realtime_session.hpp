// One realtime WebSocket connection: the channel protocol (phx_join, phx_leave, heartbeat,
// access_token) and the delivery of row changes to its channels.
//
// Channel life:      phx_join ok          phx_leave / bad access_token / socket end
//     (absent) ───────────────────► joined ─────────────────────────────────────► (absent)
//   join: handle_join   leave: handle_leave / handle_access_token   end: run() returns
//
// Invariant (V1): a change reaches a channel only after the row was read again under that
// channel's own claims (or, for a delete, its scope was checked under them), so row security
// decides what each subscriber sees.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "change_event.hpp"
#include "channel_binding.hpp"
#include "phoenix_message.hpp"

#include "../core/app_context.hpp"
#include "../core/claims.hpp"
#include "../core/http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quelvar::gateway::realtime {

class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
public:
  // `socket_token`: the token of the connection (its apikey), used by joins without their own.
  RealtimeSession(boost::beast::tcp_stream stream, AppContext &app, std::string socket_token);

  // Completes the WebSocket handshake, then reads messages until the connection ends.
  boost::asio::awaitable<void> run(const Request &upgrade);
  // Queues a database change for delivery (network thread).
  void on_change(const ChangeEvent &change);

private:
  struct Channel {
    nlohmann::json join_ref;     // the join's ref, carried by every message sent
    Claims claims;               // verified claims the channel reads rows with
    std::int64_t expires_at = 0; // the token's exp (0 = none); no delivery after it
    std::vector<ChannelBinding> bindings;
    std::set<std::string> delivered_ids; // "table/id" already shown here (checks deletes)
  };

  void handle(const PhoenixMessage &message);
  void handle_join(const PhoenixMessage &message);
  void handle_leave(const PhoenixMessage &message);
  void handle_access_token(const PhoenixMessage &message);
  void send(const PhoenixMessage &message);
  void send_system(const std::string &topic, const std::string &status, const std::string &message);
  boost::asio::awaitable<void> write_loop();
  boost::asio::awaitable<void> deliver_loop();
  boost::asio::awaitable<void> deliver(const ChangeEvent &change);

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  AppContext &app_;
  std::string socket_token_;                // immutable
  std::map<std::string, Channel> channels_; // by topic; network thread only
  int next_binding_id_ = 1;
  std::deque<std::string> outbox_;  // frames waiting to be written; network thread only
  bool writing_ = false;            // a write_loop is running
  std::deque<ChangeEvent> changes_; // changes waiting for delivery, in commit order
  bool delivering_ = false;         // a deliver_loop is running
  bool closed_ = false;             // the connection ended
};

} // namespace quelvar::gateway::realtime
