import type { ReactNode } from "react";
import { Link } from "react-router";
import { webAppBaseUrl } from "../../identity";

function hostOf(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export function PublicHeader() {
  return (
    <header className="border-b bg-background">
      <div className="mx-auto flex max-w-5xl items-center justify-between p-4">
        <Link to="/venues" className="font-bold">
          Quelvar Suite{" "}
          <span className="font-normal text-muted-foreground">
            · Venue Directory
          </span>
        </Link>
        <a
          href={webAppBaseUrl()}
          target="_blank"
          rel="noopener noreferrer"
          className="text-sm"
        >
          Quelvar Suite →
        </a>
      </div>
    </header>
  );
}

export function PublicFooter() {
  const site = webAppBaseUrl();
  return (
    <footer className="border-t text-sm text-muted-foreground">
      <div className="mx-auto flex max-w-5xl flex-wrap items-center gap-4 p-4">
        <span className="flex-1">
          Community-curated venue database for touring professionals.
        </span>
        <Link to="/venues/submit">Add a venue</Link>
        <a href={site} target="_blank" rel="noopener noreferrer">
          {hostOf(site)}
        </a>
      </div>
    </footer>
  );
}

/** The shared frame of the public directory pages. */
export function PublicFrame({ children }: { children: ReactNode }) {
  return (
    // Visitors come without the application's frame and its theme: the directory sets its own
    // light document colours rather than inheriting the start-up dark background.
    <div className="flex min-h-screen flex-col bg-slate-50 text-slate-900">
      <PublicHeader />
      <main className="mx-auto w-full max-w-5xl flex-1 p-4">{children}</main>
      <PublicFooter />
    </div>
  );
}

export function Waiting() {
  return (
    <div
      className="flex justify-center py-10"
      role="status"
      aria-label="Loading"
    >
      <span className="h-6 w-6 animate-spin rounded-full border-2 border-primary border-t-transparent" />
    </div>
  );
}
