import { isDesktopHost } from "../data/host";

/** Minimal start page until the application root lands. */
export function StartPage() {
  return (
    <main data-testid="start-page">
      <h1>Quelvar Suite</h1>
      <p>{isDesktopHost() ? "Desktop" : "Browser"}</p>
    </main>
  );
}
