// alert and confirm become native dialogs. alert returns at once; confirm answers a
// Promise<boolean>, so callers must await it.
(function () {
  "use strict";
  const bridge = window.__hostBridge;
  if (!bridge) {
    return;
  }
  window.alert = function (message) {
    bridge
      .invokeHost("HostDialog.message", { message: message === undefined ? "" : String(message) })
      .catch(function () {});
  };
  window.confirm = function (message) {
    return bridge
      .invokeHost("HostDialog.confirm", { message: message === undefined ? "" : String(message) })
      .then(function (answer) {
        return answer === true;
      });
  };
})();
