// Link clicks with target "_blank", or with Ctrl or Shift held, open in the system's
// handler (browser, mail, telephony) when the shell script has not already taken them.
(function () {
  "use strict";
  const bridge = window.__hostBridge;
  if (!bridge) {
    return;
  }
  const PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const link = event.composedPath().find(function (node) {
      return node instanceof HTMLAnchorElement;
    });
    if (!link || !link.href) {
      return;
    }
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    let protocol;
    try {
      protocol = new URL(link.href).protocol;
    } catch (_e) {
      return;
    }
    if (PROTOCOLS.indexOf(protocol) !== -1) {
      event.preventDefault();
      bridge.invokeHost("HostOpener.open_url", { url: link.href }).catch(function () {});
    }
  });
})();
