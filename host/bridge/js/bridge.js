// The page's side of the host bridge. Injected at document start into the top frame,
// before any page script. The invoke key lives only in this closure; page scripts can
// neither read it nor intercept it: every built-in used after start-up is taken here,
// before the page can replace it, and every object that carries the key has no prototype,
// so no getter or setter a page script plants on Object.prototype ever sees it.
(function () {
  "use strict";
  const ObjectRef = Object;
  const hasOwn = ObjectRef.prototype.hasOwnProperty.call.bind(ObjectRef.prototype.hasOwnProperty);
  if (hasOwn(window, "__hostBridge")) {
    return;
  }
  const create = ObjectRef.create;
  const keys = ObjectRef.keys;
  const freeze = ObjectRef.freeze;
  const fromEntries = ObjectRef.fromEntries;
  const defineProperty = ObjectRef.defineProperty;
  const PromiseRef = Promise;
  const MapRef = Map;
  const StringRef = String;
  const ArrayFrom = Array.from;
  const isArray = Array.isArray;
  const Uint8ArrayRef = Uint8Array;
  const Uint32ArrayRef = Uint32Array;
  const ArrayBufferRef = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const catchOf = Promise.prototype.catch;
  const parseJson = JSON.parse;
  const responseProto = Response.prototype;
  const getHeaders = ObjectRef.getOwnPropertyDescriptor(responseProto, "headers").get;
  const readJson = responseProto.json;
  const readText = responseProto.text;
  const readBytes = responseProto.arrayBuffer;
  const headerGet = Headers.prototype.get;
  const startsWith = StringRef.prototype.startsWith;
  const mapGet = MapRef.prototype.get;
  const mapSet = MapRef.prototype.set;
  const mapHas = MapRef.prototype.has;
  const mapDelete = MapRef.prototype.delete;
  const push = Array.prototype.push;
  const charCodeAt = StringRef.prototype.charCodeAt;
  const indexOf = StringRef.prototype.indexOf;
  const shift = Array.prototype.shift;

  // Calls a method taken at start-up, whatever the page did to the prototype since.
  const call = (fn, self, ...args) => apply(fn, self, args);
  const after = (promise, onOk, onFail) => call(then, promise, onOk, onFail);
  // An object that owns exactly the given properties and inherits nothing.
  function bare(entries) {
    const object = create(null);
    for (const name of keys(entries)) {
      object[name] = entries[name];
    }
    return object;
  }

  const PLATFORM = "@QUELVAR_PLATFORM@";
  const INVOKE_KEY = "@QUELVAR_INVOKE_KEY@";
  const ENDPOINT = "app://localhost/__host/";
  // The message channel is reached only through the relay in the bridge's own script world
  // (relay.js), by events on this document; the relay adds the invoke key.
  const CALL_EVENT = "quelvar-host-call";
  const REPLY_EVENT = "quelvar-host-reply";
  const READY_POLL_MS = 50;

  const fetchFn = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const warn = console.warn.bind(console);
  const setTimer = window.setTimeout.bind(window);
  const CustomEventRef = CustomEvent;
  const detailOf = ObjectRef.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get;
  const dispatchOnDocument = document.dispatchEvent.bind(document);
  const listenOnDocument = document.addEventListener.bind(document);

  // --- callbacks -------------------------------------------------------------------
  const callbacks = new MapRef();

  function newCallbackId() {
    const word = new Uint32ArrayRef(1);
    do {
      getRandomValues(word);
    } while (call(mapHas, callbacks, word[0]));
    return word[0];
  }

  function registerHostCallback(fn, once) {
    const id = newCallbackId();
    call(mapSet, callbacks, id, bare({ fn: fn, once: Boolean(once) }));
    return id;
  }

  function unregisterHostCallback(id) {
    call(mapDelete, callbacks, id);
  }

  function runHostCallback(id, data) {
    const entry = call(mapGet, callbacks, id);
    if (!entry) {
      // The page was reloaded, or the call already settled, while the host worked.
      warn("[HostBridge] Couldn't find callback id " + id + "; the page may have been reloaded");
      return;
    }
    if (entry.once) {
      call(mapDelete, callbacks, id);
    }
    entry.fn(data);
  }

  // --- serialisation ---------------------------------------------------------------
  function isBytes(value) {
    return value instanceof ArrayBufferRef || isView(value);
  }

  function toUint8(value) {
    if (value instanceof ArrayBufferRef) {
      return new Uint8ArrayRef(value);
    }
    return new Uint8ArrayRef(value.buffer, value.byteOffset, value.byteLength);
  }

  // Maps become objects, nested byte arrays become arrays of numbers; channels and
  // resources serialise through their own toJSON (their reference).
  function replacer(_key, value) {
    if (value instanceof MapRef) {
      return fromEntries(value);
    }
    if (isBytes(value)) {
      return ArrayFrom(toUint8(value));
    }
    return value;
  }

  // True when `value` holds a Map or bytes anywhere, the only values the replacer changes.
  // A replacer function makes stringify call back into script for every value, several
  // times slower on large arguments (a batch of rows), so it is used only when needed.
  function needsReplacer(value, depth) {
    if (value === null || typeof value !== "object") {
      return false;
    }
    if (value instanceof MapRef || isBytes(value) || depth > 64) {
      return true;
    }
    if (isArray(value)) {
      for (let i = 0; i < value.length; i++) {
        if (needsReplacer(value[i], depth + 1)) {
          return true;
        }
      }
      return false;
    }
    for (const name of keys(value)) {
      if (needsReplacer(value[name], depth + 1)) {
        return true;
      }
    }
    return false;
  }

  function encodeArgs(args) {
    if (args !== undefined && args !== null && isBytes(args)) {
      return bare({ contentType: "application/octet-stream", body: toUint8(args) });
    }
    const value = args === undefined ? {} : args;
    return bare({
      contentType: "application/json",
      body: needsReplacer(value, 0) ? stringify(value, replacer) : stringify(value),
    });
  }

  // --- transports ------------------------------------------------------------------
  // The scheme endpoint first; once it is unreachable (fetch rejects) the message
  // channel carries every later call of this page.
  let useMessageChannel = false;

  // The page's extra headers first, then the bridge's own, which no page header can replace.
  function pageHeaders(headers) {
    const copy = create(null);
    for (const name of keys(headers)) {
      copy[name] = StringRef(headers[name]);
    }
    return copy;
  }

  // Why a page header cannot be sent, or null. fetch rejects such a header exactly as it
  // rejects an unreachable endpoint, so it must be refused here: otherwise one bad value
  // would move every later call of the page to the much slower message channel.
  const TOKEN = "!#$%&'*+-.^_`|~"; // the marks a header name may hold beside letters and digits
  function headerProblem(name, value) {
    if (name.length === 0) {
      return "a header has no name";
    }
    for (let i = 0; i < name.length; i++) {
      const c = call(charCodeAt, name, i);
      const letterOrDigit = (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
      if (!letterOrDigit && call(indexOf, TOKEN, name[i]) < 0) {
        return "header name " + stringify(name) + " is not valid";
      }
    }
    for (let i = 0; i < value.length; i++) {
      const c = call(charCodeAt, value, i);
      if (c === 10 || c === 13) {
        return "header " + name + " holds a line break";
      }
      if (c === 0 || c > 255) {
        return "header " + name + " holds a character a header cannot carry";
      }
    }
    return null;
  }

  function requestHeaders(headers, encoded, successId, errorId) {
    const all = pageHeaders(headers);
    all["Content-Type"] = encoded.contentType;
    all["Host-Callback"] = StringRef(successId);
    all["Host-Error"] = StringRef(errorId);
    all["Host-Invoke-Key"] = INVOKE_KEY;
    return all;
  }

  function sendByFetch(command, encoded, headers, successId, errorId) {
    const init = bare({
      method: "POST",
      body: encoded.body,
      headers: requestHeaders(headers, encoded, successId, errorId),
    });
    // Only a rejected fetch means the endpoint is unreachable; a reply that fails to read
    // reached the host already and must not be sent a second time.
    return after(
      fetchFn(ENDPOINT + command, init),
      function (response) {
        const replyHeaders = call(getHeaders, response);
        const ok = call(headerGet, replyHeaders, "Host-Response") === "ok";
        const type = call(headerGet, replyHeaders, "Content-Type") || "";
        const read = call(startsWith, type, "application/json")
          ? call(readJson, response)
          : call(startsWith, type, "text/plain")
            ? call(readText, response)
            : call(readBytes, response);
        return after(read, function (data) {
          runHostCallback(ok ? successId : errorId, data);
        });
      },
      function (e) {
        throw bare({ unreachable: true, cause: e });
      },
    );
  }

  // Calls handed to the relay, by id, until its reply event comes back.
  const relayed = new MapRef();
  listenOnDocument(REPLY_EVENT, function (event) {
    let settled;
    try {
      settled = parseJson(call(detailOf, event));
    } catch (e) {
      return;
    }
    const pending = settled && call(mapGet, relayed, settled.id);
    if (!pending) {
      return;
    }
    call(mapDelete, relayed, settled.id);
    if (hasOwn(settled, "error")) {
      pending.reject(new TypeError(StringRef(settled.error)));
    } else {
      pending.resolve(settled.reply);
    }
  });

  // Posts `message` through the relay; rejects at once when no relay took it.
  function postToHost(message) {
    return new PromiseRef(function (resolve, reject) {
      const word = new Uint32ArrayRef(1);
      do {
        getRandomValues(word);
      } while (call(mapHas, relayed, word[0]));
      const id = word[0];
      message.id = id;
      call(mapSet, relayed, id, bare({ resolve: resolve, reject: reject }));
      const event = new CustomEventRef(CALL_EVENT, {
        detail: stringify(message),
        cancelable: true,
      });
      // The relay cancels the event when it takes the call.
      if (dispatchOnDocument(event)) {
        call(mapDelete, relayed, id);
        reject(new TypeError("Load failed"));
      }
    });
  }

  function sendByMessage(command, encoded, headers, successId, errorId) {
    const message = bare({
      cmd: command,
      headers: pageHeaders(headers),
      contentType: encoded.contentType,
      payload:
        encoded.contentType === "application/octet-stream"
          ? ArrayFrom(encoded.body)
          : encoded.body,
    });
    return after(postToHost(message), function (reply) {
      const answer = typeof reply === "string" ? parseJson(reply) : reply;
      let data = answer.data;
      if (answer.kind === "bytes") {
        data = new Uint8ArrayRef(data).buffer;
      }
      runHostCallback(answer.response === "ok" ? successId : errorId, data);
    });
  }

  function send(command, args, options, successId, errorId) {
    let encoded;
    try {
      encoded = encodeArgs(args);
    } catch (e) {
      runHostCallback(errorId, "invalid arguments for " + command + ": " + StringRef(e));
      return;
    }
    let headers;
    try {
      headers = pageHeaders((options && options.headers) || {});
    } catch (e) {
      runHostCallback(errorId, "invalid headers for " + command + ": " + StringRef(e));
      return;
    }
    for (const name of keys(headers)) {
      const problem = headerProblem(name, headers[name]);
      if (problem !== null) {
        runHostCallback(errorId, "Refused " + command + ": " + problem);
        return;
      }
    }
    const fail = function (e) {
      runHostCallback(errorId, StringRef(e && e.message ? e.message : e));
    };
    if (useMessageChannel) {
      call(catchOf, sendByMessage(command, encoded, headers, successId, errorId), fail);
      return;
    }
    call(catchOf, sendByFetch(command, encoded, headers, successId, errorId), function (e) {
      if (e && e.unreachable) {
        useMessageChannel = true;
        call(catchOf, sendByMessage(command, encoded, headers, successId, errorId), fail);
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
      const next = call(shift, queue);
      send(next[0], next[1], next[2], next[3], next[4]);
    }
  }

  function invokeHost(command, args, options) {
    return new PromiseRef(function (resolve, reject) {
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
        call(push, queue, [command, args, options, successId, errorId]);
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
    #held = new MapRef();
    #end = null;

    constructor(onmessage) {
      this.onmessage = onmessage || function () {};
      this.id = registerHostCallback((raw) => this.#receive(raw), false);
      freeze(this.id);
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

  const bridge = freeze({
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
  defineProperty(window, "__hostBridge", {
    value: bridge,
    writable: false,
    enumerable: false,
    configurable: false,
  });
  transportReady = true;
})();
