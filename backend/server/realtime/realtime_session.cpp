/*
 * Serves one client WebSocket: reads protocol messages, keeps the joined channels with their
 * claims and bindings, and delivers the database changes each channel may see. run reads frames
 * and passes them to handle; the hub calls on_change, which queues changes for deliver_loop. Both
 * paths answer through send, which queues frames for write_loop. The flags writing_ and
 * delivering_ keep each loop from running twice at once. This state is shared without locks, so it
 * has to be used from one thread, and what was read before a co_await may have changed after it.
 */
#include "realtime_session.hpp"
#include "../core/json_input.hpp"
#include "../core/request_transaction.hpp"

#include "../core/jwt.hpp"
#include "../core/log.hpp"
#include "../core/request_transaction.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <optional>

namespace quelvar::gateway::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// Past this many remembered ids a channel forgets them (deletes then rely on the scope check).
constexpr std::size_t kMaxDeliveredIds = 50'000;
constexpr std::string_view kTopicPrefix = "realtime:";

// claims is set only when the token was accepted; otherwise error holds the reason. An expires_at
// of 0 means no numeric exp was found, and deliver then applies no expiry.
struct VerifiedToken {
  std::optional<Claims> claims;
  std::int64_t expires_at = 0;
  std::string error;
};

VerifiedToken verify(const std::string &token, const Config &config) {
  VerifiedToken v;
  if (token.empty()) {
    v.error = "No access token";
    return v;
  }
  const JwtVerdict verdict = verify_jwt(token, config.jwt_secret, unix_now());
  if (verdict.status != JwtStatus::ok) {
    v.error = std::string(jwt_status_message(verdict.status));
    return v;
  }
  v.claims = claims_from_payload(verdict.payload);
  if (!v.claims) {
    v.error = std::string(jwt_status_message(JwtStatus::bad_role));
    return v;
  }
  if (const auto exp = verdict.payload.find("exp");
      exp != verdict.payload.end() && exp->is_number())
    v.expires_at = exp->get<std::int64_t>();
  return v;
}

// Column descriptions for the client's value conversion, from the row's JSON types.
nlohmann::json columns_of(const nlohmann::json &row) {
  // Types come from the values alone: {"n": 3, "tags": [], "note": null} makes n numeric, tags
  // jsonb and note text, since null falls through to the last case.
  nlohmann::json cols = nlohmann::json::array();
  for (const auto &[name, value] : row.items()) {
    const char *type = value.is_boolean()                        ? "bool"
                       : value.is_number()                       ? "numeric"
                       : (value.is_object() || value.is_array()) ? "jsonb"
                                                                 : "text";
    cols.push_back({{"name", name}, {"type", type}});
  }
  return cols;
}

// May the claims' holder see a deleted row, judged by the ids it was filed under?
bool delete_visible(RequestTransaction &tx, const ChangeEvent &change) {
  auto scope = [&](const char *key) -> PgParam {
    const auto it = change.scope.find(key);
    if (it == change.scope.end() || !it->is_string())
      return std::nullopt;
    return it->get<std::string>();
  };
  PgParam date = scope("tour_date_id");
  if (!date)
    date = scope("venue_id");
  PgParam person = scope("user_id");
  if (!person)
    person = scope("created_by");
  // CASE takes the first branch that fits, so a change in another table whose scope has both
  // tour_id and artist_id is judged by the tour alone. The three named tables are judged by their
  // own id. Missing and empty ids skip their branch through coalesce, and with none left the
  // decision falls to is_app_admin().
  const PgResult r =
      tx.exec("select case when $1 = 'artists' then private.can_read_artist($2) "
              "            when $1 = 'tours' then private.can_read_tour($2) "
              "            when $1 = 'tour_dates' then private.can_read_tour_date($2) "
              "            when coalesce($3, '') <> '' then private.can_read_tour($3) "
              "            when coalesce($4, '') <> '' then private.can_read_tour_date($4) "
              "            when coalesce($5, '') <> '' then private.can_read_artist($5) "
              "            when coalesce($6, '') <> '' then $6 = coalesce(auth.uid()::text, '') "
              "            else private.is_app_admin() end",
              {change.table, change.id, scope("tour_id"), date, scope("artist_id"), person});
  return r.ok() && r.rows() == 1 && r.value(0, 0) == "t";
}

} // namespace

RealtimeSession::RealtimeSession(beast::tcp_stream stream, AppContext &app,
                                 std::string socket_token)
    : ws_(std::move(stream)), app_(app), socket_token_(std::move(socket_token)) {}

asio::awaitable<void> RealtimeSession::run(const Request &upgrade) {
  auto self = shared_from_this();
  ws_.set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(kMaxClientFrameBytes);
  boost::system::error_code ec;
  co_await ws_.async_accept(upgrade, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    fail(ec, "realtime accept");
    co_return;
  }
  beast::flat_buffer buffer;
  for (;;) {
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    // A normal close by the client also arrives here as an error code.
    if (ec) {
      fail(ec, "realtime read");
      break;
    }
    const std::string text = beast::buffers_to_string(buffer.data());
    // async_read appends to the buffer, so without this the next message would start with the old
    // text.
    buffer.consume(buffer.size());
    auto decoded = decode_message(text);
    if (auto *message = std::get_if<PhoenixMessage>(&decoded)) {
      handle(*message);
    } else {
      send_system("phoenix", "error", std::get<DecodeError>(decoded).message);
    }
  }
  // Stops both loops at their next check; with the channels cleared, a delivery still waiting on
  // the database finds no channel when it resumes.
  closed_ = true;
  channels_.clear();
}

void RealtimeSession::handle(const PhoenixMessage &m) {
  if (m.topic == "phoenix" && m.event == "heartbeat") {
    send(make_reply(m, "ok", nlohmann::json::object()));
  } else if (m.event == "phx_join") {
    handle_join(m);
  } else if (m.event == "phx_leave") {
    handle_leave(m);
  } else if (m.event == "access_token") {
    handle_access_token(m);
  } else if (channels_.count(m.topic) != 0) {
    // Broadcast and presence are not offered; acknowledge so the client does not time out.
    send(make_reply(m, "ok", nlohmann::json::object()));
  } else {
    send(make_reply(m, "error", {{"reason", "unmatched topic"}}));
  }
}

void RealtimeSession::handle_join(const PhoenixMessage &m) {
  if (m.topic.rfind(kTopicPrefix, 0) != 0 || m.topic.size() == kTopicPrefix.size()) {
    send(make_reply(m, "error", {{"reason", "unmatched topic"}}));
    return;
  }
  const auto token_field = m.payload.find("access_token");
  // A join may bring its own token; otherwise the one given when the socket was opened is used. An
  // empty string counts as a token of its own and is refused by verify.
  const std::string token = token_field != m.payload.end() && token_field->is_string()
                                ? token_field->get<std::string>()
                                : socket_token_;
  VerifiedToken verified = verify(token, app_.config);
  if (!verified.claims) {
    send(make_reply(m, "error", {{"reason", "Invalid token: " + verified.error}}));
    return;
  }
  const auto config = m.payload.find("config");
  auto bindings = parse_bindings(config != m.payload.end() ? *config : nlohmann::json::object(),
                                 next_binding_id_);
  // Nothing in channels_ has been touched up to here, so a refused rejoin leaves the earlier
  // channel as it was.
  if (auto *error = std::get_if<BindingError>(&bindings)) {
    send(make_reply(m, "error", {{"reason", error->reason}}));
    return;
  }
  Channel channel;
  channel.join_ref = m.ref;
  channel.claims = std::move(*verified.claims);
  channel.expires_at = verified.expires_at;
  channel.bindings = std::get<std::vector<ChannelBinding>>(std::move(bindings));
  nlohmann::json entries = nlohmann::json::array();
  for (const auto &b : channel.bindings)
    entries.push_back(b.reply_entry());
  const bool has_changes = !channel.bindings.empty();
  // A second join of the same topic replaces the channel, including its delivered_ids. It has to
  // be stored before send_system runs, which looks up the join_ref there.
  channels_.insert_or_assign(m.topic, std::move(channel));
  send(make_reply(m, "ok", {{"postgres_changes", entries}}));
  if (has_changes)
    send_system(m.topic, "ok", "Subscribed to PostgreSQL");
}

void RealtimeSession::handle_leave(const PhoenixMessage &m) {
  const auto it = channels_.find(m.topic);
  // Copied before the erase destroys it. A leave for an unknown topic falls back to the message's
  // own join_ref and is still answered with ok and phx_close.
  nlohmann::json join_ref = it != channels_.end() ? it->second.join_ref : m.join_ref;
  if (it != channels_.end())
    channels_.erase(it);
  send(make_reply(m, "ok", nlohmann::json::object()));
  send(PhoenixMessage{m.topic, "phx_close", nlohmann::json::object(), join_ref, join_ref});
}

void RealtimeSession::handle_access_token(const PhoenixMessage &m) {
  const auto it = channels_.find(m.topic);
  if (it == channels_.end())
    return;
  const auto token = m.payload.find("access_token");
  VerifiedToken verified = verify(
      token != m.payload.end() && token->is_string() ? token->get<std::string>() : "", app_.config);
  if (!verified.claims) {
    // A refused token ends the channel: it must not go on reading with the old identity.
    const nlohmann::json join_ref = it->second.join_ref;
    // Once erased, the channel is not found by send_system, so that message carries a null
    // join_ref while phx_close uses the copy.
    channels_.erase(it);
    send_system(m.topic, "error", "Invalid token: " + verified.error);
    send(PhoenixMessage{m.topic, "phx_close", nlohmann::json::object(), join_ref, join_ref});
    return;
  }
  it->second.claims = std::move(*verified.claims);
  it->second.expires_at = verified.expires_at;
}

void RealtimeSession::send_system(const std::string &topic, const std::string &status,
                                  const std::string &message) {
  const auto it = channels_.find(topic);
  // "realtime:room" gives "room". The min keeps substr in range for shorter topics: "phoenix" has
  // 7 characters against the prefix's 9 and gives an empty name.
  std::string channel = topic.substr(std::min(topic.size(), kTopicPrefix.size()));
  send(PhoenixMessage{topic,
                      "system",
                      {{"message", message},
                       {"status", status},
                       {"extension", "postgres_changes"},
                       {"channel", channel}},
                      nullptr,
                      it != channels_.end() ? it->second.join_ref : nlohmann::json()});
}

void RealtimeSession::send(const PhoenixMessage &message) {
  if (closed_)
    return;
  outbox_.push_back(encode_message(message));
  // Beast allows one async_write at a time on a stream, so a running loop picks up the new frame
  // and no second one is started. The captured shared_ptr keeps the session alive until the loop
  // ends.
  if (!writing_) {
    writing_ = true;
    asio::co_spawn(
        ws_.get_executor(), [self = shared_from_this()] { return self->write_loop(); },
        asio::detached);
  }
}

asio::awaitable<void> RealtimeSession::write_loop() {
  while (!outbox_.empty() && !closed_) {
    boost::system::error_code ec;
    ws_.text(true);
    co_await ws_.async_write(asio::buffer(outbox_.front()),
                             asio::redirect_error(asio::use_awaitable, ec));
    // Popped only after the write, because asio::buffer refers to the string's bytes without
    // copying them.
    outbox_.pop_front();
    if (ec) {
      fail(ec, "realtime write");
      closed_ = true;
    }
  }
  outbox_.clear();
  writing_ = false;
}

void RealtimeSession::on_change(const ChangeEvent &change) {
  if (closed_ || channels_.empty())
    return;
  changes_.push_back(change);
  // A single loop works through the queue, so changes are handled in the order they arrived even
  // when one row read takes long.
  if (!delivering_) {
    delivering_ = true;
    asio::co_spawn(
        ws_.get_executor(), [self = shared_from_this()] { return self->deliver_loop(); },
        asio::detached);
  }
}

asio::awaitable<void> RealtimeSession::deliver_loop() {
  while (!changes_.empty() && !closed_) {
    const ChangeEvent change = std::move(changes_.front());
    changes_.pop_front();
    // Caught per change, so one failed delivery neither drops the changes queued behind it nor
    // leaves delivering_ set.
    try {
      co_await deliver(change);
    } catch (const std::exception &e) {
      fail("realtime delivery", e.what());
    }
  }
  changes_.clear();
  delivering_ = false;
}

asio::awaitable<void> RealtimeSession::deliver(const ChangeEvent &change) {
  // Topics are copied because joins and leaves can alter channels_ during the awaits below, which
  // could invalidate an iterator held across them.
  std::vector<std::string> topics;
  for (const auto &[topic, channel] : channels_)
    topics.push_back(topic);
  const std::string key = change.table + "/" + change.id;
  for (const auto &topic : topics) {
    auto it = channels_.find(topic);
    if (it == channels_.end())
      continue;
    std::vector<const ChannelBinding *> candidates;
    for (const auto &b : it->second.bindings)
      if (b.accepts(change))
        candidates.push_back(&b);
    if (candidates.empty())
      continue;
    // An expired channel stays joined but gets no changes until an access_token message or a new
    // join brings a later expiry.
    if (it->second.expires_at != 0 && unix_now() >= it->second.expires_at)
      continue;
    const Claims claims = it->second.claims;
    // Whether this channel was already sent the row, filed under keys such as "tours/42"; a delete
    // of it then skips delete_visible.
    const bool known = it->second.delivered_ids.count(key) != 0;

    // V1: the row as this channel's identity sees it (or the delete's scope, checked likewise).
    nlohmann::json record;
    if (change.type != "DELETE") {
      // Reads the row as it is now, under this channel's claims; a row they cannot see or that is
      // already gone gives an empty string and is skipped. A table name cannot be a query
      // parameter, so it is spliced in; plain_identifier has limited it to lower-case letters,
      // digits and '_', which leaves no way to close the quotes.
      const std::string row = co_await run_as(app_.db, claims, [&change](RequestTransaction &tx) {
        const PgResult r = tx.exec("select to_jsonb(t)::text from public.\"" + change.table +
                                       "\" t where t.id::text = $1",
                                   {change.id});
        return r.ok() && r.rows() == 1 ? r.value(0, 0) : std::string{};
      });
      if (row.empty())
        continue;
      record = parse_json(row);
      if (!record.is_object())
        continue;
    } else {
      const bool visible =
          known || co_await run_as(app_.db, claims, [&change](RequestTransaction &tx) {
            return delete_visible(tx, change);
          });
      if (!visible)
        continue;
    }

    it = channels_.find(topic); // the channel may have left while the row was read
    if (it == channels_.end())
      continue;
    nlohmann::json filter_row = record;
    if (change.type == "DELETE") {
      filter_row = change.scope;
      filter_row["id"] = change.id;
    }
    nlohmann::json ids = nlohmann::json::array();
    // Goes through the bindings afresh, since a rejoin during the await may have replaced them and
    // left the pointers in candidates dangling.
    for (const auto &b : it->second.bindings) {
      if (!b.accepts(change))
        continue;
      // A delete carries only ids: a filter on another column cannot be judged and lets it by.
      const bool judged =
          !b.filter || change.type != "DELETE" || filter_row.contains(b.filter->column);
      // With a scope of {"tour_id": "5"}, a delete passes tour_id=eq.5, fails tour_id=eq.6 and,
      // being unjudged, passes status=eq.open.
      if (!b.filter || !judged || b.filter->matches(filter_row))
        ids.push_back(b.id);
    }
    if (ids.empty())
      continue;
    if (change.type == "DELETE") {
      it->second.delivered_ids.erase(key);
    } else {
      // Emptied at the limit before the insert, so the set does not grow past 50,000 keys.
      if (it->second.delivered_ids.size() >= kMaxDeliveredIds)
        it->second.delivered_ids.clear();
      it->second.delivered_ids.insert(key);
    }
    nlohmann::json data{
        {"schema", change.schema},
        {"table", change.table},
        {"commit_timestamp", change.commit_timestamp},
        {"type", change.type},
        {"columns",
         columns_of(change.type == "DELETE" ? nlohmann::json{{"id", change.id}} : record)},
        {"errors", nullptr}};
    // INSERT carries record, UPDATE both record and old_record, DELETE old_record alone;
    // old_record holds nothing but the id.
    if (change.type != "DELETE")
      data["record"] = record;
    if (change.type != "INSERT")
      data["old_record"] = {{"id", change.id}};
    send(PhoenixMessage{
        topic, "postgres_changes", {{"ids", ids}, {"data", data}}, nullptr, it->second.join_ref});
  }
}

} // namespace quelvar::gateway::realtime
