import { createRoot } from "react-dom/client";
import { isDesktopHost, loadBrowserStore } from "../data";
import App from "./App";
import {
  applyLightMode,
  readShownLightMode,
  readStoredLightMode,
} from "../kit/theme";
import "./styles/index.css";

async function start(): Promise<void> {
  // A browser keeps its local copy in IndexedDB, whose code is a chunk of its own; it is
  // in place before the first read. The desktop host serves SQLite and never waits for it.
  if (!isDesktopHost()) await loadBrowserStore().catch(() => undefined);

  // The sync engine is a chunk of its own, fetched beside the first paint; its background
  // work starts once it is in, once per page load. The backend client is made at once too:
  // every read of the first page waits for it and its session (the page's HTML has asked
  // for both chunks beside the main script).
  const sync = import("../sync");
  void sync
    .then(({ startSync, backendClient }) => {
      void backendClient().catch(() => undefined);
      startSync();
    })
    .catch(() => {});

  if (isDesktopHost()) {
    document.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  // The reminders' code is the tours feature's; it loads beside the first page, not in the
  // main script.
  void import("../tours")
    .then(({ rearmReminders }) => rearmReminders())
    .catch(() => {});

  // Pages outside the signed-in frame (sign-in, legal pages, loading screens) take the device's
  // mode too, else the one this window last showed (after signing out, the account's); the
  // frame settles it with the profile once the user is known. Dark by default.
  applyLightMode(
    readStoredLightMode() ?? readShownLightMode() ?? false,
    "plain",
  );
  createRoot(document.getElementById("root")!).render(<App />);

  // Home, the sign-in page and the frame around them are chunks of their own, fetched once
  // the first frame is painted: a browser that goes offline later can still move to them,
  // since a chunk not fetched while online can no longer arrive.
  requestAnimationFrame(() =>
    setTimeout(() => {
      void Promise.all([
        import("./layout/Layout"),
        import("../tours/pages/Index"),
        import("../identity/pages/Landing"),
      ]).catch(() => undefined);
    }, 0),
  );
}

void start();
