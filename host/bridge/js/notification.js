// The page's Notification object, backed by the host. The permission starts as
// "denied" and changes only through requestPermission; page scripts cannot set it.
(function () {
  "use strict";
  const bridge = window.__hostBridge;
  if (!bridge) {
    return;
  }
  let permission = "denied";

  class HostNotification {
    constructor(title, options) {
      const merged = Object.assign({}, options || {}, { title: String(title) });
      this.title = merged.title;
      this.body = merged.body;
      bridge.invokeHost("HostNotifications.notify", { options: merged }).catch(function () {});
    }

    static get permission() {
      return permission;
    }

    static requestPermission() {
      return bridge.invokeHost("HostNotifications.request_permission", {}).then(function (answer) {
        permission =
          answer === "prompt" || answer === "prompt-with-rationale" ? "default" : String(answer);
        return permission;
      });
    }
  }

  Object.defineProperty(window, "Notification", {
    value: HostNotification,
    writable: false,
    configurable: false,
  });
})();
