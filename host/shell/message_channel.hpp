#pragma once
// The fallback transport: window.webkit.messageHandlers.quelvarHost.postMessage(call), in
// the bridge's own script world (the relay, host/bridge/js/relay.js), answers a Promise
// with the same reply the scheme endpoint gives. The call carries the invoke key like any
// other. Main thread only.

#include <webkit2/webkit2.h>

#include "host/bridge/host_dispatcher.hpp"
#include "shown_page.hpp"

namespace quelvar::shell {

class MessageChannel {
public:
  static constexpr const char *kHandlerName = "quelvarHost";
  /// The script world the handler is registered in: only the relay script runs there, so
  /// page scripts and frames other than the top app page cannot reach the handler.
  static constexpr const char *kWorldName = "quelvar-bridge";

  explicit MessageChannel(host::HostDispatcher &dispatcher) noexcept : dispatcher_(dispatcher) {}
  MessageChannel(const MessageChannel &) = delete;
  MessageChannel &operator=(const MessageChannel &) = delete;

  /// Registers the handler on `manager`; `shown` supplies the caller's origin. This
  /// object must outlive the manager, and `shown` this object.
  void install(WebKitUserContentManager *manager, const ShownPage &shown);

private:
  static gboolean on_message(WebKitUserContentManager *manager, JSCValue *value,
                             WebKitScriptMessageReply *reply, gpointer self) noexcept;

  host::HostDispatcher &dispatcher_;
  const ShownPage *shown_ = nullptr; ///< not owned
};

} // namespace quelvar::shell
