// A click on a link that opens a new window (target "_blank") to a web, mail or phone
// address goes to the system's handler instead of a new web view.
(function () {
  "use strict";
  const bridge = window.__hostBridge;
  if (!bridge) {
    return;
  }
  const ADDRESS = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", function (event) {
    const body = document.body;
    const target = event.target;
    if (!body || !(target instanceof Element) || !body.contains(target)) {
      return;
    }
    const link = target.closest("a");
    if (!link) {
      return;
    }
    const address = link.href;
    if (address && ADDRESS.test(address) && link.target === "_blank") {
      event.preventDefault();
      bridge.invokeHost("HostShell.open", { path: address }).catch(function () {});
    }
  });
})();
