// The page's side of the host bridge. Injected at document start into the top frame,
// before any page script. The invoke key lives only in this closure; page scripts can
// neither read it nor intercept it, because the functions used to send calls are taken
// here, before the page can replace them.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__hostBridge")) {
    return;
  }

  const PLATFORM = "@QUELVAR_PLATFORM@";
  const INVOKE_KEY = "@QUELVAR_INVOKE_KEY@";
  const ENDPOINT = "app://localhost/__host/";
  const MESSAGE_HANDLER = "quelvarHost";
  const READY_POLL_MS = 50;

  const fetchFn = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const warn = console.warn.bind(console);
  const setTimer = window.setTimeout.bind(window);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const messageHandler = handlers ? handlers[MESSAGE_HANDLER] : undefined;
  const postToHost = messageHandler ? messageHandler.postMessage.bind(messageHandler) : null;

  // --- callbacks -------------------------------------------------------------------
  const callbacks = new Map();

  function newCallbackId() {
    const word = new Uint32Array(1);
    do {
      getRandomValues(word);
    } while (callbacks.has(word[0]));
    return word[0];
  }

  function registerHostCallback(fn, once) {
    const id = newCallbackId();
    callbacks.set(id, { fn: fn, once: Boolean(once) });
    return id;
  }

  function unregisterHostCallback(id) {
    callbacks.delete(id);
  }

  function runHostCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) {
      // The page was reloaded, or the call already settled, while the host worked.
      warn("[HostBridge] Couldn't find callback id " + id + "; the page may have been reloaded");
      return;
    }
    if (entry.once) {
      callbacks.delete(id);
    }
    entry.fn(data);
  }

  // --- serialisation ---------------------------------------------------------------
  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function toUint8(value) {
    if (value instanceof ArrayBuffer) {
      return new Uint8Array(value);
    }
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }

  // Maps become objects, nested byte arrays become arrays of numbers; channels and
  // resources serialise through their own toJSON (their reference).
  function replacer(_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value);
    }
    if (isBytes(value)) {
      return Array.from(toUint8(value));
    }
    return value;
  }

  function encodeArgs(args) {
    if (args !== undefined && args !== null && isBytes(args)) {
      return { contentType: "application/octet-stream", body: toUint8(args) };
    }
    return {
      contentType: "application/json",
      body: stringify(args === undefined ? {} : args, replacer),
    };
  }

  // --- transports ------------------------------------------------------------------
  // The scheme endpoint first; once it is unreachable (fetch rejects) the message
  // channel carries every later call of this page.
  let useMessageChannel = false;

  function sendByFetch(command, encoded, headers, successId, errorId) {
    const all = Object.assign({}, headers, {
      "Content-Type": encoded.contentType,
      "Host-Callback": String(successId),
      "Host-Error": String(errorId),
      "Host-Invoke-Key": INVOKE_KEY,
    });
    // Only a rejected fetch means the endpoint is unreachable; a reply that fails to read
    // reached the host already and must not be sent a second time.
    return fetchFn(ENDPOINT + command, { method: "POST", body: encoded.body, headers: all }).then(
      function (response) {
        const ok = response.headers.get("Host-Response") === "ok";
        const type = response.headers.get("Content-Type") || "";
        const read = type.startsWith("application/json")
          ? response.json()
          : type.startsWith("text/plain")
            ? response.text()
            : response.arrayBuffer();
        return read.then(function (data) {
          runHostCallback(ok ? successId : errorId, data);
        });
      },
      function (e) {
        throw { unreachable: true, cause: e };
      },
    );
  }

  function sendByMessage(command, encoded, headers, successId, errorId) {
    if (!postToHost) {
      return Promise.reject(new TypeError("Load failed"));
    }
    const message = {
      cmd: command,
      callback: successId,
      error: errorId,
      key: INVOKE_KEY,
      headers: headers,
      contentType: encoded.contentType,
      payload:
        encoded.contentType === "application/octet-stream"
          ? Array.from(encoded.body)
          : encoded.body,
    };
    return postToHost(message).then(function (reply) {
      const answer = typeof reply === "string" ? JSON.parse(reply) : reply;
      let data = answer.data;
      if (answer.kind === "bytes") {
        data = new Uint8Array(data).buffer;
      }
      runHostCallback(answer.response === "ok" ? successId : errorId, data);
    });
  }

  function send(command, args, options, successId, errorId) {
    let encoded;
    try {
      encoded = encodeArgs(args);
    } catch (e) {
      runHostCallback(errorId, "invalid arguments for " + command + ": " + String(e));
      return;
    }
    const headers = (options && options.headers) || {};
    const fail = function (e) {
      runHostCallback(errorId, String(e && e.message ? e.message : e));
    };
    if (useMessageChannel) {
      sendByMessage(command, encoded, headers, successId, errorId).catch(fail);
      return;
    }
    sendByFetch(command, encoded, headers, successId, errorId).catch(function (e) {
      if (e && e.unreachable && postToHost) {
        useMessageChannel = true;
        sendByMessage(command, encoded, headers, successId, errorId).catch(fail);
      } else {
        fail(e && e.unreachable ? e.cause : e);
      }
    });
  }

  // --- ready queue -----------------------------------------------------------------
  let transportReady = false;
  const queue = [];

  function drainQueue() {
    if (!transportReady) {
      setTimer(drainQueue, READY_POLL_MS);
      return;
    }
    while (queue.length > 0) {
      const call = queue.shift();
      send(call[0], call[1], call[2], call[3], call[4]);
    }
  }

  function invokeHost(command, args, options) {
    return new Promise(function (resolve, reject) {
      let errorId = 0;
      const successId = registerHostCallback(function (data) {
        unregisterHostCallback(errorId);
        resolve(data);
      }, true);
      errorId = registerHostCallback(function (data) {
        unregisterHostCallback(successId);
        reject(data);
      }, true);
      if (!transportReady || queue.length > 0) {
        queue.push([command, args, options, successId, errorId]);
        if (queue.length === 1) {
          setTimer(drainQueue, READY_POLL_MS);
        }
        return;
      }
      send(command, args, options, successId, errorId);
    });
  }

  // --- channels and resources ------------------------------------------------------
  // A host-to-page stream. The host sends {index, message} for each message and
  // {end: lastIndex} once; messages reach `onmessage` strictly in index order.
  class HostChannel {
    #next = 0;
    #held = new Map();
    #end = null;

    constructor(onmessage) {
      this.onmessage = onmessage || function () {};
      this.id = registerHostCallback((raw) => this.#receive(raw), false);
      Object.freeze(this.id);
    }

    #receive(raw) {
      if (raw && typeof raw === "object" && "end" in raw) {
        this.#end = raw.end;
      } else if (raw && typeof raw === "object" && "index" in raw) {
        this.#held.set(raw.index, raw.message);
      } else {
        warn("[HostBridge] malformed channel message on channel " + this.id);
        return;
      }
      while (this.#held.has(this.#next)) {
        const message = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        this.onmessage(message);
      }
      if (this.#end !== null && this.#next > this.#end) {
        unregisterHostCallback(this.id);
      }
    }

    toJSON() {
      return "__CHANNEL__:" + this.id;
    }
  }

  // A host-side object (pending update, downloaded package, open file) by handle.
  class HostResource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    close() {
      return invokeHost("HostResources.close", { rid: this.#rid });
    }

    toJSON() {
      return this.#rid;
    }
  }

  const bridge = Object.freeze({
    platform: PLATFORM,
    invokeHost: invokeHost,
    registerHostCallback: registerHostCallback,
    unregisterHostCallback: unregisterHostCallback,
    runHostCallback: runHostCallback,
    createChannel: function (onMessage) {
      return new HostChannel(onMessage);
    },
    HostChannel: HostChannel,
    HostResource: HostResource,
  });
  Object.defineProperty(window, "__hostBridge", {
    value: bridge,
    writable: false,
    enumerable: false,
    configurable: false,
  });
  transportReady = true;
})();
