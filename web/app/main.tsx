import { createRoot } from "react-dom/client";
import { isDesktopHost, loadBrowserStore } from "../data";
import { backendClient, startSync } from "../sync";
import App from "./App";
import { rearmReminders } from "../tours";
import "./styles/index.css";

async function start(): Promise<void> {
  // A browser keeps its local copy in IndexedDB, whose code is a chunk of its own; it is
  // in place before the first read. The desktop host serves SQLite and never waits for it.
  if (!isDesktopHost()) await loadBrowserStore().catch(() => undefined);

  // Modules above have set themselves up (backend client, local store); the sync engine's
  // background work starts here, once per page load.
  startSync();

  if (isDesktopHost()) {
    document.addEventListener("contextmenu", (e) => e.preventDefault());
  }

  void rearmReminders().catch(() => {});

  createRoot(document.getElementById("root")!).render(<App />);

  // The backend client is a chunk of its own: fetched once the first frame is painted, so
  // that its session is ready when the page first asks (any earlier call waits for it).
  requestAnimationFrame(() =>
    setTimeout(() => void backendClient().catch(() => undefined), 0),
  );
}

void start();
