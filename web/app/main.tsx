import { createRoot } from "react-dom/client";
import { isDesktopHost } from "../data";
import { startSync } from "../sync";
import App from "./App";
import { rearmReminders } from "../tours";
import "./styles/index.css";

// Modules above have set themselves up (backend client, local store); the sync engine's
// background work starts here, once per page load.
startSync();

if (isDesktopHost()) {
  document.addEventListener("contextmenu", (e) => e.preventDefault());
}

void rearmReminders().catch(() => {});

createRoot(document.getElementById("root")!).render(<App />);
