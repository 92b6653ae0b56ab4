import { createRoot } from "react-dom/client";
import { isDesktopHost } from "../data";
import { startSync } from "../sync";
import { claimPendingInvites, installIdentity, isSuperAdminAsync } from "../identity";
import { layoutHooks } from "./layout/layoutServices";
import App from "./App";
import { rearmReminders } from "./startup/rearmReminders";
import "./styles/index.css";

// Modules above have set themselves up (backend client, local store); the sync engine's
// background work starts here, once per page load.
installIdentity();
layoutHooks.isSuperAdminAsync = (user) => isSuperAdminAsync(user.email);
layoutHooks.claimPendingInvites = () => claimPendingInvites();
startSync();

if (isDesktopHost()) {
  document.addEventListener("contextmenu", (e) => e.preventDefault());
}

void rearmReminders().catch(() => {});

createRoot(document.getElementById("root")!).render(<App />);
