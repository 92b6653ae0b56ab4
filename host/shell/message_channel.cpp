/*
 * Takes host calls posted as script messages and answers them through WebKit's reply object.
 * on_message parses the message, to_call shapes it into the call the dispatcher takes, and
 * answer_text packs the reply into one JSON string that is handed back on the main thread. install
 * must run first, since on_message reads the caller's origin through the pointer it stores.
 */
#include "message_channel.hpp"

#include <iostream>
#include <memory>

#include "gobject_ptr.hpp"
#include "host/services/json_depth.hpp"
#include "main_thread.hpp"
#include "page_origin.hpp"

namespace quelvar::shell {

namespace {

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply *r) const noexcept {
    webkit_script_message_reply_unref(r);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// Content types match by prefix, so "application/json; charset=utf-8" still counts as JSON; a type
// with neither prefix goes out as bytes.
std::string answer_text(const host::WireReply &reply) {
  nlohmann::json answer = {{"response", reply.response}};
  const std::string body = reply.body_text();
  if (reply.content_type.starts_with("application/json")) {
    answer["kind"] = "json";
    answer["data"] = nlohmann::json::parse(body, nullptr, false);
  } else if (reply.content_type.starts_with("text/plain")) {
    answer["kind"] = "text";
    answer["data"] = body;
  } else {
    answer["kind"] = "bytes";
    answer["data"] = reply.body;
  }
  // Invalid UTF-8 in a text reply becomes U+FFFD here; the default handler would throw.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Turns the posted message into the same call the scheme endpoint would see.
host::IncomingCall to_call(const nlohmann::json &m, std::optional<std::string> origin) {
  host::IncomingCall call;
  call.origin = std::move(origin);
  call.command = m.value("cmd", "");
  call.key = m.value("key", "");
  call.content_type = m.value("contentType", "application/json");
  if (auto h = m.find("headers"); h != m.end() && h->is_object()) {
    for (const auto &[name, value] : h->items()) {
      if (value.is_string()) {
        std::string lowered = name;
        for (auto &c : lowered) {
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Names that differ only in case collapse into one: of "X-A" and "x-a" the latter wins, as
        // the JSON object iterates in sorted order.
        call.headers[lowered] = value.get<std::string>();
      }
    }
  }
  const auto payload = m.value("payload", nlohmann::json());
  if (call.content_type.starts_with("application/octet-stream") && payload.is_array()) {
    for (const auto &b : payload) {
      // An entry that is not an unsigned number keeps its place as 0, so [7, -1, 9] gives 7, 0, 9
      // and the length holds.
      call.body.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);
    }
  } else if (payload.is_string()) {
    const auto &text = payload.get_ref<const std::string &>();
    call.body.assign(text.begin(), text.end());
  }
  return call;
}

} // namespace

void MessageChannel::install(WebKitUserContentManager *manager, const ShownPage &shown) {
  shown_ = &shown;
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  // Connected before the handler is registered, so no message can arrive unheard.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&MessageChannel::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         kWorldName);
}

gboolean MessageChannel::on_message(WebKitUserContentManager *, JSCValue *value,
                                    WebKitScriptMessageReply *reply, gpointer data) noexcept {
  auto *self = static_cast<MessageChannel *>(data);
  // The dispatcher may answer after this signal handler has returned, so the reply needs a
  // reference of its own.
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        ReplyUnref{});
  try {
    GCharPtr json(jsc_value_to_json(value, 0));
    const std::string_view text = json ? json.get() : "null";
    auto message = host::json_depth_within(text) ? nlohmann::json::parse(text, nullptr, false)
                                                 : nlohmann::json();
    if (!message.is_object()) {
      webkit_script_message_reply_return_error_message(held.get(), "malformed host call");
      return TRUE;
    }
    // Only the relay in the top frame of the program's pages can post here (kWorldName), so
    // the page the view shows is the caller.
    auto call = to_call(message, self->shown_->origin());
    // The reply value is made in the context the message came from.
    auto context =
        std::shared_ptr<JSCContext>(retain(jsc_value_get_context(value)).release(), GObjectUnref{});
    // Shared pointers, because run_on_main takes a std::function, whose captures must be copyable.
    // The text is built before the hop, on the answering thread.
    self->dispatcher_.dispatch(std::move(call), [held, context](host::WireReply wire) {
      run_on_main([held, context, text = answer_text(wire)] {
        // A JSON text the bridge parses.
        GObjectPtr<JSCValue> result(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(held.get(), result.get());
      });
    });
  } catch (const std::exception &e) {
    // Reached, for example, when "cmd" is a number: value() throws a type error, and the page's
    // promise is rejected with its text.
    webkit_script_message_reply_return_error_message(held.get(), e.what());
  }
  return TRUE;
}

} // namespace quelvar::shell
