/**
 * Test support: the identity pages on their own, for the browser end-to-end tests. The path
 * picks the page; `window.__identity` exposes the auth object and the local store to the test.
 */
import "../../app/styles/index.css";
import { createRoot } from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router";
import { ConfirmProvider, Toaster } from "../../kit";
import { db, ensureDbReady } from "../../data";
import { auth } from "../auth";
import Landing from "../pages/Landing";
import OAuthCallback from "../pages/OAuthCallback";
import ResetPassword from "../pages/ResetPassword";

const pages: Record<string, () => JSX.Element> = {
  "/landing": Landing,
  "/reset-password": ResetPassword,
  "/oauth-callback": OAuthCallback,
};

declare global {
  interface Window {
    __identity?: unknown;
  }
}

window.__identity = {
  auth,
  async table(name: string) {
    await ensureDbReady();
    return (
      db as unknown as { table(n: string): { toArray(): Promise<unknown[]> } }
    )
      .table(name)
      .toArray();
  },
};

const Home = () => <div data-testid="home">Home</div>;
createRoot(document.getElementById("root")!).render(
  <BrowserRouter>
    <ConfirmProvider>
      <Routes>
        {Object.entries(pages).map(([path, Page]) => (
          <Route key={path} path={path} element={<Page />} />
        ))}
        <Route path="*" element={<Home />} />
      </Routes>
      <Toaster />
    </ConfirmProvider>
  </BrowserRouter>,
);
