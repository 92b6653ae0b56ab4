// The only way to the host's message channel. Runs in the bridge's own script world, in
// the top frame of the program's pages only: the host registers its message handler in
// this world alone, so neither page scripts nor any other frame can post to it. The top
// document's bridge reaches this relay with DOM events on its document, which no frame of
// another origin can dispatch; the relay adds the invoke key, which stays in this world.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quelvarHost;
  if (!handler) {
    return;
  }
  const post = handler.postMessage.bind(handler);
  const INVOKE_KEY = "@QUELVAR_INVOKE_KEY@";
  const CALL_EVENT = "quelvar-host-call";
  const REPLY_EVENT = "quelvar-host-reply";
  const parseJson = JSON.parse;
  const stringify = JSON.stringify;
  const CustomEventRef = CustomEvent;
  const dispatch = document.dispatchEvent.bind(document);

  function answer(id, settled) {
    settled.id = id;
    dispatch(new CustomEventRef(REPLY_EVENT, { detail: stringify(settled) }));
  }

  document.addEventListener(CALL_EVENT, function (event) {
    let message;
    try {
      message = parseJson(event.detail);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== "object" || typeof message.id !== "number") {
      return;
    }
    // Tells the bridge, synchronously, that a relay took the call.
    event.preventDefault();
    const id = message.id;
    const call = {
      cmd: message.cmd,
      key: INVOKE_KEY,
      headers: message.headers,
      contentType: message.contentType,
      payload: message.payload,
    };
    post(call).then(
      function (reply) {
        answer(id, { reply: reply });
      },
      function (e) {
        answer(id, { error: String(e && e.message ? e.message : e) });
      },
    );
  });
})();
